#include "os/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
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

}  // namespace
}  // namespace dim
