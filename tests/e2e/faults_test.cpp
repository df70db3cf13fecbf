// Faults around the run: files to record into that cannot be written, at the start or when the
// disk fills midway, and the signals that end a run. Whatever happens, the program says what,
// ends with its status, and leaves whole files behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <sstream>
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

std::string many_entries(int n) {
  std::string keys;
  for (int i = 0; i < n; ++i) keys += "x\\r";
  return keys;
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
  const std::string many = many_entries(80);  // a picture at each
  struct Case {
    std::string option, path, keys, message;
  } cases[] = {
      {"--wav", disk / "run.wav", kWin,
       "cannot write the WAV file " + disk / "run.wav" + ": No space left on device"},
      {"--screens", disk / "shots", many, "cannot write the screen " + disk / "shots/"},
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
      // A run long enough to be caught: thousands of entries, each with its picture, after
      // the recorded title music, or a script on a pipe that stays open with no key in it.
      const bool pipe = round % 2 == 1;
      std::vector<std::string> args{"--headless",  "--trace", dir / "trace.jsonl", "--screens",
                                    dir / "shots", "--wav",   dir / "run.wav"};
      if (pipe) args.insert(args.end(), {"--script", "-"});
      else args.insert(args.end(), {"--keys", "1\\r{Wait 2}" + many_entries(3000)});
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

// The process's state letter in /proc: 'S' while it sleeps in a call that blocks.
char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

// Outputs that block: a FIFO nobody opens for reading, one whose reader never reads, standard
// error a pipe nobody reads. SIGTERM or SIGINT ends the run all the same, within a second, and
// what it wrote is whole lines.
TEST(Signals, AnOutputThatBlocksDoesNotHoldTheEndUp) {
  struct Case {
    const char* name;
    std::string option;  // the output on a FIFO, or "-": the trace on standard error, a pipe
    bool reader;         // the FIFO has a reader that never reads
    std::string keys;
  };
  const Case cases[] = {
      {"the trace, no reader", "--trace", false, "{Wait 5}"},
      {"the WAV file, no reader", "--wav", false, "{Wait 5}"},
      {"the printer, no reader", "--printer", false, "{Ctrl+PrintScreen}2\\r"},
      {"the WAV file, never read", "--wav", true, "{Wait 600}x"},
      {"the printer, never read", "--printer", true, "{Ctrl+PrintScreen}" + many_entries(3000)},
      {"the trace on standard error, never read", "-", false, many_entries(3000)},
  };
  for (const Case& c : cases) {
    for (const int sig : {SIGTERM, SIGINT}) {
      const std::string what = std::string(c.name) + ", signal " + std::to_string(sig);
      test::TempDir dir;
      const std::string fifo = dir / "out";
      int reader = -1, error_pipe[2] = {-1, -1};
      std::vector<std::string> args{DIM_BINARY, "--headless", "--keys", c.keys};
      if (c.option == "-") {
        ASSERT_EQ(::pipe(error_pipe), 0);
        args.insert(args.end(), {"--trace", "-"});
      } else {
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        if (c.reader) reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        args.insert(args.end(), {c.option, fifo});
        if (c.option != "--trace") args.insert(args.end(), {"--trace", dir / "trace.jsonl"});
      }
      const pid_t pid = ::fork();
      if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        const int err = c.option == "-" ? error_pipe[1]
                                        : ::open((dir / "err").c_str(), O_WRONLY | O_CREAT, 0644);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(err, 2);
        if (error_pipe[0] >= 0) ::close(error_pipe[0]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
      }
      if (error_pipe[1] >= 0) ::close(error_pipe[1]);
      // Until it has slept a while: blocked on the output.
      for (int asleep = 0, i = 0; asleep < 20 && i < 2000; ++i) {
        asleep = process_state(pid) == 'S' ? asleep + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      const auto sent = std::chrono::steady_clock::now();
      ::kill(pid, sig);
      int st = 0;
      while (::waitpid(pid, &st, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() - sent > std::chrono::seconds(10)) {
          ::kill(pid, SIGKILL);
          ::waitpid(pid, &st, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      const double took =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
      const int status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      // Ended in order, the failure named (1), or ended by the signal once the grace ran out.
      EXPECT_TRUE(status == 1 || status == 128 + sig) << what << ": status " << status;
      EXPECT_LT(took, 1.0) << what;
      if (c.option == "-") {
        fcntl(error_pipe[0], F_SETFL, O_NONBLOCK);
        std::string got;
        char buf[65536];
        for (ssize_t n; (n = ::read(error_pipe[0], buf, sizeof buf)) > 0;)
          got.append(buf, static_cast<std::size_t>(n));
        ::close(error_pipe[0]);
        ASSERT_FALSE(got.empty()) << what;
        EXPECT_EQ(got.back(), '\n') << what;
        std::istringstream lines(got);
        for (std::string line; std::getline(lines, line);)
          EXPECT_TRUE(json::accept(line)) << what << ": " << line;
      } else if (c.option != "--trace") {
        const std::string trace = slurp(dir / "trace.jsonl");
        EXPECT_TRUE(trace.empty() || trace.back() == '\n') << what;
        read_trace(dir / "trace.jsonl");
      }
      if (reader >= 0) ::close(reader);
    }
  }
}

// With the trace on standard error, the console's own lines (the break, the error report, the
// last key's prompt) go there too: each line is either a whole JSON object or a whole console
// line.
TEST(TraceOnStandardError, ConsoleLinesAndTraceLinesStayWhole) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> console;  // the console's lines, in order
  };
  const Case cases[] = {
      {"a break",
       {"--keys", "{Wait 0.5}{Ctrl+Break}x"},
       {"*Break*", "Hit any key to return to system"}},
      {"an error",
       {"--printer", "/dev/full", "--keys", "{Ctrl+PrintScreen}2\\rx"},
       {"", "Out of paper in line 4 of module BRUM100  at address 1A2F:0060", "",
        "Hit any key to return to system"}},
      {"a script used up at the last key",
       {"--keys", "{Wait 0.5}{Ctrl+Break}"},
       {"*Break*", "Hit any key to return to system",
        "dimmelborg: the key script ran out while the program waits for a key"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--headless", "--trace", "-"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = run(args, false);
    ASSERT_FALSE(r.err.empty()) << c.name;
    EXPECT_EQ(r.err.back(), '\n') << c.name;
    std::vector<std::string> console;
    std::vector<json> events;
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.front() == '{') {
        EXPECT_TRUE(json::accept(line)) << c.name << ": " << line;
        if (json::accept(line)) events.push_back(json::parse(line));
      } else {
        EXPECT_EQ(line.find('{'), std::string::npos) << c.name << ": " << line;
        console.push_back(line);
      }
    }
    EXPECT_EQ(console, c.console) << c.name << ":\n" << r.err;
    ASSERT_FALSE(events.empty()) << c.name;
    EXPECT_EQ(events.back()["ev"], "wait") << c.name;  // the last key's wait
    EXPECT_EQ(
        std::count_if(events.begin(), events.end(), [](const json& e) { return e["ev"] == "end"; }),
        1)
        << c.name;
  }
}

// A wait of years with the sound recorded: once the WAV file holds all it can (about 12 hours),
// no more sound is computed, and the run goes on as it does without the file.
TEST(RecordingLimit, ALongWaitEndsOnceTheWavFileIsFull) {
  const Result plain = run({"--keys", "{Wait 999999999}x"});
  EXPECT_EQ(plain.status, 3) << plain.err;
  test::TempDir dir;
  std::vector<std::string> args{DIM_BINARY, "--headless", "--keys",  "{Wait 999999999}x",
                                "--wav",    "/dev/null",  "--trace", dir / "trace.jsonl"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // Not a measure of its speed: a run that computes on for days is stopped here.
  int st = 0;
  const auto started = std::chrono::steady_clock::now();
  while (::waitpid(pid, &st, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() - started > std::chrono::minutes(2)) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &st, 0);
      FAIL() << "the run with the WAV file was still computing after two minutes";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, plain.status);
  EXPECT_EQ(slurp(dir / "trace.jsonl"), slurp(plain.dir / "trace.jsonl"));
}

}  // namespace
}  // namespace dim::e2e
