// Faults around the run: files to record into that cannot be written, at the start or when the
// disk fills midway, and the signals that end a run. Whatever happens, the program says what,
// ends with its status, and leaves whole files behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "e2e/run.h"
#include "support/temp_dir.h"

namespace dim::e2e {
namespace {

const std::string kWin = "1\\r2\\r2\\r3\\r2\\r1\\r3\\r2\\r {Wait 10}x";

// A small tmpfs, to be filled; the test is skipped where nothing can be mounted.
class SmallDisk {
 public:
  SmallDisk(const test::TempDir& dir, const char* size) : path_(dir / "disk") {
    fs::create_directories(path_);
    const std::string options = std::string("size=") + size;
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  bool mounted_ = false;
};

std::uint32_t le32(const std::string& f, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(f[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(f[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(f[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(f[at + 3])) << 24;
}

// A WAV file whose header tells the length of its data, as a player needs it.
void expect_whole_wav(const std::string& path) {
  const std::string f = slurp(path);
  ASSERT_GE(f.size(), 44u) << path;
  EXPECT_EQ(f.substr(0, 4), "RIFF");
  EXPECT_EQ(f.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(le32(f, 24), 48000u);
  EXPECT_EQ(f.substr(36, 4), "data");
  EXPECT_EQ(le32(f, 4), f.size() - 8) << path;
  EXPECT_EQ(le32(f, 40), f.size() - 44) << path;
  EXPECT_EQ(f.size() % 2, 0u) << path;
}

void expect_whole_pictures(const fs::path& dir) {
  if (!fs::exists(dir)) return;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const auto picture = read_png(entry.path());
    ASSERT_TRUE(picture) << entry.path() << " is not a whole PNG";
    EXPECT_EQ(picture->width, 640);
    EXPECT_EQ(picture->height, 200);
  }
}

// Every line of the trace is a whole JSON object.
std::vector<json> read_trace(const std::string& path) {
  std::vector<json> events;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    EXPECT_TRUE(json::accept(line)) << "a broken line in the trace: " << line;
    if (json::accept(line)) events.push_back(json::parse(line));
  }
  return events;
}

TEST(RecordingFaults, FilesThatCannotBeWrittenAtTheStart) {
  test::TempDir dir;
  { std::ofstream(dir / "file") << "x"; }
  SmallDisk read_only(dir, "64k");
  if (read_only.mounted())
    ::mount(nullptr, (dir / "disk").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--trace", dir / "missing/trace.jsonl"},
       "cannot write the trace " + dir / "missing/trace.jsonl"},
      {{"--wav", dir / "missing/run.wav"}, "cannot open the WAV file " + dir / "missing/run.wav"},
      {{"--wav", "/dev/full"}, "cannot write the WAV file /dev/full: No space left on device"},
      {{"--screens", dir / "file/shots"},
       "cannot make the screens directory " + dir / "file/shots"},
      {{"--trace", read_only / "trace.jsonl"},
       "cannot write the trace " + read_only / "trace.jsonl"},
      {{"--screens", dir / "disk"}, "cannot write into the screens directory " + dir / "disk"},
  };
  for (const auto& c : cases) {
    if (c.message.find(dir / "disk") != std::string::npos && !read_only.mounted()) continue;
    for (const bool headless : {true, false}) {
      std::vector<std::string> args = c.args;
      if (headless) args.insert(args.begin(), "--headless");
      args.insert(args.end(), {"--keys", "3\\r "});
      // Without a display: a run that got as far as its window would report that instead.
      Result r = run(args, false, {"DISPLAY=", "WAYLAND_DISPLAY=", "ASAN_OPTIONS=detect_leaks=0"});
      EXPECT_EQ(r.status, 1) << c.message << r.err;
      EXPECT_EQ(r.err.rfind("dimmelborg: " + c.message, 0), 0u) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
  }
}

TEST(RecordingFaults, TheDiskFillsMidway) {
  test::TempDir dir;
  SmallDisk disk(dir, "96k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  std::string many_entries;
  for (int i = 0; i < 80; ++i) many_entries += "x\\r";  // a picture at each
  struct Case {
    std::string option, path, keys, message;
  } cases[] = {
      {"--wav", disk / "run.wav", kWin,
       "cannot write the WAV file " + disk / "run.wav" + ": No space left on device"},
      {"--screens", disk / "shots", many_entries, "cannot write the screen " + disk / "shots/"},
      {"--trace", "/dev/full", kWin, "cannot write the trace /dev/full: No space left on device"},
  };
  for (const auto& c : cases) {
    for (const auto& f : fs::directory_iterator(dir / "disk")) fs::remove_all(f.path());
    const std::string trace = c.option == "--trace" ? c.path : dir / "trace.jsonl";
    std::vector<std::string> args{"--headless", "--keys", c.keys, c.option, c.path};
    if (c.option != "--trace") args.insert(args.end(), {"--trace", trace});
    Result r = run(args, false);
    EXPECT_EQ(r.status, 1) << c.option << r.err;
    EXPECT_EQ(r.err.rfind("dimmelborg: " + c.message, 0), 0u) << r.err;
    // What was written before is whole: the trace's lines, the pictures, the sound so far.
    if (c.option != "--trace") {
      EXPECT_FALSE(read_trace(trace).empty());
    }
    if (c.option == "--wav") expect_whole_wav(c.path);
    if (c.option == "--screens") {
      expect_whole_pictures(c.path);
      EXPECT_GT(std::distance(fs::directory_iterator(c.path), fs::directory_iterator{}), 0);
    }
  }
}

// Starts the program, waits for `ready` to exist, lets `delay` pass, sends `sig`; returns the
// exit status and the time from the signal to the end.
std::pair<int, double> signal_run(const std::vector<std::string>& args, const std::string& ready,
                                  std::chrono::milliseconds delay, int sig, bool keep_stdin_open) {
  int in[2];
  if (::pipe(in) != 0) std::abort();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::close(in[1]);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<std::string> argv{DIM_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    ::execv(cargv[0], cargv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  if (!keep_stdin_open) ::close(in[1]);
  for (int i = 0; i < 2000 && !(fs::exists(ready) && fs::file_size(ready) > 0); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(delay);
  const auto sent = std::chrono::steady_clock::now();
  ::kill(pid, sig);
  int st = 0;
  for (;;) {
    if (::waitpid(pid, &st, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() - sent > std::chrono::seconds(10)) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &st, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
  if (keep_stdin_open) ::close(in[1]);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st), took};
}

TEST(Signals, EndAHeadlessRunWithEverythingWritten) {
  std::mt19937 rng(std::random_device{}());
  for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
    for (int round = 0; round < 4; ++round) {
      test::TempDir dir;
      // A run long enough to be caught: a long stretch of recorded sound, or a script on a
      // pipe that stays open with no key in it.
      const bool pipe = round % 2 == 1;
      std::vector<std::string> args{"--headless",  "--trace", dir / "trace.jsonl", "--screens",
                                    dir / "shots", "--wav",   dir / "run.wav"};
      if (pipe) args.insert(args.end(), {"--script", "-"});
      else args.insert(args.end(), {"--keys", "1\\r{Wait 600}x"});
      const auto delay = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 150)(rng));
      const auto [status, took] = signal_run(args, dir / "trace.jsonl", delay, sig, pipe);
      const std::string what = "signal " + std::to_string(sig) + (pipe ? " on a pipe" : "") +
                               " after " + std::to_string(delay.count()) + " ms";
      EXPECT_EQ(status, 0) << what;
      EXPECT_LT(took, 1.0) << what;
      const auto events = read_trace(dir / "trace.jsonl");
      const auto ends = std::count_if(events.begin(), events.end(),
                                      [](const json& e) { return e["ev"] == "end"; });
      EXPECT_EQ(ends, 1) << what;
      if (!events.empty()) {
        EXPECT_NE(events.back()["ev"], "wait") << what;
      }
      expect_whole_wav(dir / "run.wav");
      expect_whole_pictures(dir.path() / "shots");
    }
  }
}

}  // namespace
}  // namespace dim::e2e
