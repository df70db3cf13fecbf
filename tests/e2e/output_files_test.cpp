// The files a run writes: never through a link another user planted, none emptied before all
// could be opened, the pictures of an earlier run cleared away, failures of the transcript and
// the trace reported as such, and empty names refused.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>

#include "e2e/run.h"
#include "support/temp_dir.h"

namespace dim::e2e {
namespace {

const std::string kWin = "1\\r2\\r2\\r3\\r2\\r1\\r3\\r2\\r {Wait 10}x";
constexpr uid_t kNobody = 65534;

// Does `what` as the user nobody, in a process of its own; false when it could not.
bool as_nobody(const std::function<bool()>& what) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const bool ok =
        ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 && what();
    ::_exit(ok ? 0 : 1);
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// The program with standard output on `out` (a file descriptor) and standard input empty: its
// exit status and standard error.
std::pair<int, std::string> run_into(const std::vector<std::string>& args, int out,
                                     const fs::path& err_file) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(::open("/dev/null", O_RDONLY), 0);
    ::dup2(out, 1);
    ::dup2(::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    std::vector<std::string> argv{DIM_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    ::execv(cargv[0], cargv.data());
    ::_exit(127);
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st), slurp(err_file)};
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

int lines_of(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Links that the user nobody plants, in a folder it owns and in a sticky folder that everyone
// may write into, lead to a private file and into a private folder: the run refuses them, and
// what they lead to stays as it was. A link of this user's own in the sticky folder is followed.
TEST(OutputFiles, NeverWrittenThroughALinkAnotherUserPlanted) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to plant the links as another user";
  test::TempDir dir;
  fs::permissions(dir.path(), fs::perms(0755));
  const std::string victim = dir / "private/secret", made = dir / "private/made";
  fs::create_directory(dir / "private");
  fs::permissions(dir / "private", fs::perms::owner_all);
  std::ofstream(victim) << "secret";
  const std::string theirs = dir / "theirs", shared = dir / "shared";
  fs::create_directory(theirs);
  ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms(01777));
  ASSERT_TRUE(as_nobody([&] {
    return ::symlink(victim.c_str(), (theirs + "/0001.png").c_str()) == 0 &&
           ::symlink(made.c_str(), (theirs + "/0002.png").c_str()) == 0 &&
           ::symlink(victim.c_str(), (shared + "/0001.png").c_str()) == 0 &&
           ::symlink(made.c_str(), (shared + "/0002.png").c_str()) == 0 &&
           ::symlink(victim.c_str(), (shared + "/trace.jsonl").c_str()) == 0 &&
           ::symlink(victim.c_str(), (shared + "/run.wav").c_str()) == 0 &&
           ::symlink((dir / "private").c_str(), (shared + "/into").c_str()) == 0;
  }));

  struct Case {
    std::string option, path, message;
  } cases[] = {
      {"--screens", theirs,
       "cannot write into the screens directory " + theirs +
           ": another user may write into this folder"},
      {"--screens", shared,
       "cannot write the screen " + shared +
           "/0001.png: something that is not a file of this program is in the way"},
      {"--trace", shared + "/trace.jsonl",
       "cannot write the trace " + shared +
           "/trace.jsonl: a link that another user put in a shared folder"},
      {"--wav", shared + "/run.wav",
       "cannot open the WAV file " + shared +
           "/run.wav: a link that another user put in a shared folder"},
      // A link on the way is no better than one at the name.
      {"--trace", shared + "/into/made",
       "cannot write the trace " + shared +
           "/into/made: a link that another user put in a shared folder"},
      {"--screens", shared + "/into/made",
       "cannot write into the screens directory " + shared +
           "/into/made: a link that another user put in a shared folder"},
  };
  for (const Case& c : cases) {
    const Result r = run({"--headless", "--keys", "3\\r ", c.option, c.path}, false);
    EXPECT_EQ(r.status, 1) << c.option << " " << c.path << ": " << r.err;
    EXPECT_EQ(r.err, "dimmelborg: " + c.message + "\n");
    EXPECT_TRUE(slurp(victim) == "secret")
        << "written through a link: " << c.option << " " << c.path;
    EXPECT_FALSE(fs::exists(made)) << c.option << " " << c.path;
  }

  // The printer opens its path only when the copy first writes: the game then finds the printer
  // unavailable, as it would a printer that is not there.
  {
    const std::string planted = shared + "/print.txt", trace = dir / "printer.jsonl";
    ASSERT_TRUE(as_nobody([&] { return ::symlink(victim.c_str(), planted.c_str()) == 0; }));
    const Result r = run(
        {"--headless", "--keys", "{Ctrl+PrintScreen}3\\r ", "--printer", planted, "--trace", trace},
        false);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(slurp(trace).find("\"ev\":\"end\",\"code\":68"), std::string::npos) << slurp(trace);
    EXPECT_TRUE(slurp(victim) == "secret") << "the printer copy went through a planted link";
  }

  const std::string mine = dir / "mine.jsonl";
  fs::create_symlink(mine, shared + "/mine.jsonl");
  const Result r = run({"--headless", "--keys", "3\\r ", "--trace", shared + "/mine.jsonl"}, false);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(slurp(mine).find("\"ev\":\"end\""), std::string::npos);
}

// A run that cannot open one of its outputs leaves every other as it was: no file emptied, no
// new file left behind, no earlier picture removed.
TEST(OutputFiles, EveryOutputIsCheckedBeforeAnyIsEmptied) {
  test::TempDir dir;
  const std::string kept_trace = dir / "keep.jsonl", kept_wav = dir / "keep.wav";
  std::ofstream(kept_trace) << "an earlier trace\n";
  std::ofstream(kept_wav) << "an earlier recording";
  std::ofstream(dir / "file") << "x";
  const std::string pictures = dir / "pictures";
  fs::create_directory(pictures);
  std::ofstream(pictures + "/0001.png") << "an earlier picture";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--trace", kept_trace, "--wav", dir / "no/such/dir/x.wav"},
       "cannot open the WAV file " + dir / "no/such/dir/x.wav"},
      {{"--trace", kept_trace, "--screens", pictures, "--wav", "/dev/full"},
       "cannot write the WAV file /dev/full"},
      {{"--trace", kept_trace, "--wav", kept_wav, "--screens", dir / "file/shots"},
       "cannot make the screens directory " + dir / "file/shots"},
      {{"--trace", dir / "new.jsonl", "--wav", dir / "no/such/dir/x.wav"},
       "cannot open the WAV file " + dir / "no/such/dir/x.wav"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--headless", "--keys", "3\\r "};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = run(args, false);
    EXPECT_EQ(r.status, 1) << c.message << ": " << r.err;
    EXPECT_EQ(r.err.rfind("dimmelborg: " + c.message, 0), 0u) << r.err;
    EXPECT_EQ(slurp(kept_trace), "an earlier trace\n") << c.message;
    EXPECT_EQ(slurp(kept_wav), "an earlier recording") << c.message;
    EXPECT_EQ(slurp(pictures + "/0001.png"), "an earlier picture") << c.message;
    EXPECT_FALSE(fs::exists(dir / "new.jsonl")) << c.message;
  }
}

// A second run into a picture directory leaves there exactly the pictures it would have left in
// an empty one, and every file of another name as it was.
TEST(OutputFiles, ASecondRunClearsAwayTheFirstRunsPicturesAndNothingElse) {
  test::TempDir dir;
  const std::string shared = dir / "shots", fresh = dir / "fresh";
  const std::string target = dir / "target.png";
  std::ofstream(target) << "not a picture of a run";
  ASSERT_EQ(run({"--headless", "--keys", kWin, "--screens", shared}, false).status, 0);
  const std::set<std::string> first = names_in(shared);
  fs::create_directory(shared + "/0100.png");
  fs::create_symlink(target, shared + "/0101.png");
  const std::set<std::string> others = {"notes.txt", "12.png",   "0001.jpg",
                                        "0002.png~", "0100.png", "0101.png"};
  for (const std::string& name : others)
    if (!fs::exists(shared + "/" + name)) std::ofstream(shared + "/" + name) << name;

  const Result second = run({"--headless", "--keys", "3\\r ", "--screens", shared}, false);
  ASSERT_EQ(second.status, 0) << second.err;
  ASSERT_EQ(run({"--headless", "--keys", "3\\r ", "--screens", fresh}, false).status, 0);
  std::set<std::string> expected = names_in(fresh);
  ASSERT_LT(expected.size(), first.size());  // the first run left later pictures
  expected.insert(others.begin(), others.end());
  EXPECT_EQ(names_in(shared), expected);
  for (const std::string& name : names_in(fresh))
    EXPECT_EQ(slurp(shared + "/" + name), slurp(fresh + "/" + name)) << name;
  EXPECT_EQ(slurp(shared + "/notes.txt"), "notes.txt");
  EXPECT_EQ(slurp(target), "not a picture of a run");
}

// An empty name is no way to say "none" or "the default": a bad command line.
TEST(OutputFiles, AnEmptyNameIsABadCommandLine) {
  for (const char* option :
       {"--trace", "--wav", "--screens", "--script", "--config", "--printer"}) {
    const Result r = run({"--headless", option, ""}, false);
    EXPECT_EQ(r.status, 2) << option << ": " << r.err;
    EXPECT_EQ(r.err.rfind(std::string("dimmelborg: ") + option + ": wants ", 0), 0u) << r.err;
    EXPECT_EQ(lines_of(r.err), 1) << r.err;
  }
}

// The lines form into a full output is an error that says so; a reader that goes away is an
// ordinary end.
TEST(OutputFiles, TheTranscriptIntoAFullOutputIsAnError) {
  test::TempDir dir;
  const std::vector<std::string> args{"--text=lines", "--mute", "--keys", kWin};
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  const auto [status, err] = run_into(args, full, dir / "err");
  ::close(full);
  EXPECT_EQ(status, 1) << err;
  EXPECT_EQ(err, "dimmelborg: cannot write to standard output: No space left on device\n");

  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  ::close(pipe[0]);  // nobody reads
  const auto [gone_status, gone_err] = run_into(args, pipe[1], dir / "err");
  ::close(pipe[1]);
  EXPECT_EQ(gone_status, 0) << gone_err;
  EXPECT_EQ(gone_err.find("standard output"), std::string::npos) << gone_err;
}

// A disk that fills while the trace is written: the trace ends with its last whole line.
TEST(OutputFiles, ATraceOnAFullDiskEndsWithItsLastWholeLine) {
  test::TempDir dir;
  const std::string disk = dir / "disk";
  fs::create_directory(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  const std::string trace = disk + "/trace.jsonl";
  const Result r = run({"--headless", "--keys", kWin, "--trace", trace}, false);
  const std::string text = slurp(trace);
  ::umount2(disk.c_str(), MNT_DETACH);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(
      r.err.rfind("dimmelborg: cannot write the trace " + trace + ": No space left on device", 0),
      0u)
      << r.err;
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    EXPECT_TRUE(json::accept(line)) << "a broken line: " << line;
}

}  // namespace
}  // namespace dim::e2e
