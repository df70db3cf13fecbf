#include "os/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "support/temp_dir.h"

namespace dim {
namespace {

using test::TempDir;

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A file size limit makes the system take only part of a write, then refuse the rest: the part
// is not reported as the whole, and the refusal is the write's error.
TEST(WrittenFile, GoesOnAfterAShortWriteAndReportsWhatStoppedIt) {
  TempDir dir;
  const std::string path = dir / "lpt";
  std::error_code error;
  os::WrittenFile file = os::WrittenFile::appending(path, error);
  ASSERT_FALSE(error) << error.message();
  ASSERT_FALSE(file.write("0123456789"));

  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit limited = old;
  limited.rlim_cur = 16;
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const std::error_code full = file.write("abcdefghij");
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(full, std::errc::file_too_large) << full.message();
  EXPECT_EQ(contents(path), "0123456789abcdef");
  // Appending: a second opening adds to what is there.
  os::WrittenFile again = os::WrittenFile::appending(path, error);
  ASSERT_FALSE(error);
  EXPECT_FALSE(again.write("!"));
  EXPECT_EQ(contents(path), "0123456789abcdef!");
}

TEST(WrittenFile, FailuresKeepTheSystemsKind) {
  TempDir dir;
  std::error_code error;
  const os::WrittenFile missing = os::WrittenFile::appending(dir / "no/such/lpt", error);
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(missing.is_open());
  os::WrittenFile full = os::WrittenFile::appending("/dev/full", error);
  ASSERT_FALSE(error) << error.message();
  EXPECT_EQ(full.write("x"), std::errc::no_space_on_device);
}

TEST(CreateNewFile, NeverOpensOneThatIsThere) {
  TempDir dir;
  const std::string path = dir / "shot.png";
  std::error_code error;
  std::FILE* file = os::create_new_file(path, error);
  ASSERT_NE(file, nullptr) << error.message();
  std::fputs("first", file);
  std::fclose(file);

  EXPECT_EQ(os::create_new_file(path, error), nullptr);
  EXPECT_EQ(error, std::errc::file_exists);
  EXPECT_EQ(contents(path), "first");
  EXPECT_EQ(os::create_new_file(dir / "no/such/shot.png", error), nullptr);
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

// The header of a recording is written last, at its start, while the stream goes on where it
// was.
TEST(WriteAt, LeavesTheStreamWhereItWas) {
  TempDir dir;
  const std::string path = dir / "a.wav";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("abcdef", file);
  ASSERT_EQ(std::fflush(file), 0);
  EXPECT_FALSE(os::write_at(file, 1, "XY", 2));
  std::fputs("gh", file);
  std::fclose(file);
  EXPECT_EQ(contents(path), "aXYdefgh");
}

TEST(FileInPlace, MendsARegularFileButNoDevice) {
  TempDir dir;
  const std::string path = dir / "a.wav";
  std::ofstream(path) << "0123456789";
  {
    os::FileInPlace file(path);
    EXPECT_EQ(file.size(), 10u);
    EXPECT_TRUE(file.truncate(7));
    EXPECT_TRUE(file.write_at(0, "ab", 2));
  }
  EXPECT_EQ(contents(path), "ab23456");

  os::FileInPlace device("/dev/null");
  EXPECT_EQ(device.size(), std::nullopt);
  EXPECT_FALSE(device.truncate(0));
  EXPECT_FALSE(device.write_at(0, "x", 1));
  EXPECT_EQ(os::FileInPlace(dir / "missing").size(), std::nullopt);
}

TEST(ReplaceFile, ReplacesWholeAndLeavesNothingBeside) {
  TempDir dir;
  const std::string path = dir / "window.conf";
  std::ofstream(path) << "an older and longer text";
  EXPECT_FALSE(os::replace_file(path, "new"));
  EXPECT_EQ(contents(path), "new");
  EXPECT_TRUE(os::replace_file(dir / "missing/window.conf", "x"));
  // A folder in the way of the name: the old one stays, the temporary file goes.
  std::filesystem::create_directory(dir / "taken");
  std::ofstream(dir / "taken/inside") << "kept";
  EXPECT_TRUE(os::replace_file(dir / "taken", "x"));
  EXPECT_EQ(contents(dir / "taken/inside"), "kept");
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 2);  // window.conf and taken/
}

TEST(Folders, WritableFolderAndReadableDevice) {
  TempDir dir;
  EXPECT_FALSE(os::check_writable_folder(dir.path().string()));
  EXPECT_EQ(os::check_writable_folder(dir / "missing"), std::errc::no_such_file_or_directory);
  EXPECT_TRUE(os::may_read_and_write("/dev/null"));
  EXPECT_FALSE(os::may_read_and_write(dir / "missing"));
}

namespace fs = std::filesystem;

// The names in a folder, hidden ones too.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// An output of the run is opened first and emptied only when every output could be: until
// then it is as it was, and a run that gives up takes back only a file it made.
TEST(WrittenFile, AnOutputIsEmptiedOnlyWhenToldAndDiscardedOnlyWhenMadeNow) {
  TempDir dir;
  const std::string kept = dir / "keep.jsonl";
  std::ofstream(kept) << "an earlier trace";
  std::error_code error;
  os::WrittenFile old = os::WrittenFile::output(kept, error);
  ASSERT_FALSE(error) << error.message();
  EXPECT_EQ(contents(kept), "an earlier trace");
  old.discard();
  EXPECT_EQ(contents(kept), "an earlier trace");

  os::WrittenFile again = os::WrittenFile::output(kept, error);
  ASSERT_FALSE(again.truncate(0));
  ASSERT_FALSE(again.write("new"));
  EXPECT_EQ(contents(kept), "new");

  os::WrittenFile made = os::WrittenFile::output(dir / "new.wav", error);
  ASSERT_TRUE(made.is_open()) << error.message();
  made.discard();
  EXPECT_FALSE(fs::exists(dir / "new.wav"));
  // A device is opened as it is, and cutting it is no failure.
  os::WrittenFile device = os::WrittenFile::output("/dev/null", error);
  ASSERT_FALSE(error) << error.message();
  EXPECT_FALSE(device.truncate(0));
  device.discard();
  EXPECT_TRUE(fs::exists("/dev/null"));
}

// A link that another user put in a sticky folder everyone may write into is not followed, for
// any file the user names; a link of this user's own there is.
TEST(WrittenFile, NeverFollowsALinkAnotherUserPlantedInASharedFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a link to another user";
  TempDir dir;
  const std::string target = dir / "target";
  std::ofstream(target) << "kept";
  const std::string shared = dir / "shared";
  ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const std::string planted = shared + "/lpt", mine = shared + "/mine";
  fs::create_symlink(target, planted);
  ASSERT_EQ(::lchown(planted.c_str(), 65534, 65534), 0);
  fs::create_symlink(target, mine);
  std::error_code error;
  EXPECT_FALSE(os::WrittenFile::appending(planted, error).is_open());
  EXPECT_EQ(error, os::Refusal::PlantedLink);
  EXPECT_FALSE(os::WrittenFile::output(planted, error).is_open());
  EXPECT_EQ(error, os::Refusal::PlantedLink);
  EXPECT_EQ(os::check_own_folder(planted), os::Refusal::PlantedLink);
  // Also on the way to the name, not only at it.
  EXPECT_FALSE(os::WrittenFile::output(planted + "/x", error).is_open());
  EXPECT_EQ(error, os::Refusal::PlantedLink);
  EXPECT_EQ(contents(target), "kept");
  os::WrittenFile own = os::WrittenFile::appending(mine, error);
  ASSERT_TRUE(own.is_open()) << error.message();
  EXPECT_FALSE(own.write("!"));
  EXPECT_EQ(contents(target), "kept!");
}

// A folder for the files the program names itself: none that another user may write into,
// unless it is sticky.
TEST(Folders, AFolderAnotherUserMayWriteIntoIsRefusedUnlessSticky) {
  TempDir dir;
  struct Case {
    const char* name;
    mode_t mode;
    bool refused;
  } cases[] = {
      {"private", 0700, false},          {"readable", 0755, false},  {"everyone", 0777, true},
      {"everyone-sticky", 01777, false}, {"own-group", 0770, false},
  };
  for (const Case& c : cases) {
    const std::string path = dir / c.name;
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    const std::error_code error = os::check_own_folder(path);
    EXPECT_EQ(static_cast<bool>(error), c.refused) << c.name << ": " << error.message();
    if (c.refused) {
      EXPECT_EQ(error, os::Refusal::SharedFolder) << c.name;
    }
  }
  if (::geteuid() == 0) {
    // A folder of another user, who may write into it, and one of another group.
    const std::string theirs = dir / "theirs", group = dir / "group";
    ASSERT_EQ(::mkdir(theirs.c_str(), 0755), 0);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::mkdir(group.c_str(), 0770), 0);
    ASSERT_EQ(::chown(group.c_str(), 0, 65534), 0);
    ASSERT_EQ(::chmod(group.c_str(), 0770), 0);
    EXPECT_EQ(os::check_own_folder(group), os::Refusal::SharedFolder);
    EXPECT_EQ(os::check_own_folder(theirs), os::Refusal::SharedFolder);
    EXPECT_EQ(os::replace_file(theirs + "/window.conf", "x"), os::Refusal::SharedFolder);
    EXPECT_FALSE(fs::exists(theirs + "/window.conf"));
  }
  EXPECT_EQ(os::check_own_folder(dir / "missing"), std::errc::no_such_file_or_directory);
}

// A file of the program's own name replaces only a regular file: a link put at that name is
// neither followed nor replaced, and nothing is left beside.
TEST(OwnFile, ReplacesOnlyARegularFileAndNeverFollowsALink) {
  TempDir dir;
  const std::string target = dir / "elsewhere";
  std::ofstream(target) << "not ours";
  fs::create_directory(dir / "pictures");
  const std::string link = dir / "pictures/0001.png";
  fs::create_symlink(target, link);
  EXPECT_EQ(os::replace_file(link, "picture"), os::Refusal::InTheWay);
  EXPECT_EQ(contents(target), "not ours");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(names_in(dir / "pictures"), std::set<std::string>{"0001.png"});

  // A reader sees the old file or the new one whole; a stream not placed leaves nothing.
  const std::string own = dir / "pictures/0002.png";
  std::ofstream(own) << "old";
  std::error_code error;
  {
    os::OwnFile file(own, error);
    ASSERT_NE(file.stream(), nullptr) << error.message();
    std::fputs("new", file.stream());
    EXPECT_EQ(contents(own), "old");
    EXPECT_FALSE(file.place());
  }
  EXPECT_EQ(contents(own), "new");
  {
    os::OwnFile abandoned(dir / "pictures/0003.png", error);
    ASSERT_NE(abandoned.stream(), nullptr) << error.message();
  }
  EXPECT_EQ(names_in(dir / "pictures"), (std::set<std::string>{"0001.png", "0002.png"}));
}

// The files of the program's own naming go; what only looks like one (a link, a folder) and
// every other name stay, and so does what a link leads to.
TEST(RemoveOwnFiles, RemovesOnlyRegularFilesOfItsNaming) {
  TempDir dir;
  const std::string target = dir / "target.png";
  std::ofstream(target) << "kept";
  fs::create_directory(dir / "shots");
  for (const char* name : {"0001.png", "0002.png", "12345.png", "notes.txt", "0003.png.bak"})
    std::ofstream(dir.path() / "shots" / name) << name;
  fs::create_directory(dir / "shots/0004.png");
  fs::create_symlink(target, dir / "shots/0005.png");
  const auto ours = [](std::string_view name) {
    return name.size() > 4 && name.substr(name.size() - 4) == ".png" && name != "0003.png.bak";
  };
  EXPECT_FALSE(os::remove_own_files(dir / "shots", ours));
  EXPECT_EQ(names_in(dir / "shots"),
            (std::set<std::string>{"notes.txt", "0003.png.bak", "0004.png", "0005.png"}));
  EXPECT_EQ(contents(target), "kept");
  EXPECT_EQ(os::remove_own_files(dir / "missing", ours), std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace dim
