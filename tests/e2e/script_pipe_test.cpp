// A key script on standard input, read as it arrives: a bot that answers what it reads in the
// trace gets each answer taken at once.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace dim::e2e {
namespace {

using nlohmann::json;

// The program headless with `--script -` on a pipe and its trace on another.
class Bot {
 public:
  Bot() {
    int in[2], trace[2];
    if (::pipe(in) != 0 || ::pipe(trace) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::close(in[1]);
      ::close(trace[0]);
      const std::string trace_fd = "/dev/fd/" + std::to_string(trace[1]);
      ::execl(DIM_BINARY, DIM_BINARY, "--headless", "--script", "-", "--trace", trace_fd.c_str(),
              "--printer", "/dev/null", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(trace[1]);
    keys_ = in[1];
    trace_ = trace[0];
  }
  ~Bot() {
    if (keys_ >= 0) ::close(keys_);
    ::close(trace_);
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  void type(const std::string& keys) {
    ASSERT_EQ(::write(keys_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  void close_keys() {
    ::close(keys_);
    keys_ = -1;
  }

  // The next trace event, waiting at most `seconds`; null when none came.
  json next_event(double seconds = 10) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      const auto nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        json ev = json::parse(buffer_.substr(0, nl));
        buffer_.erase(0, nl + 1);
        return ev;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return nullptr;
      pollfd p{trace_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return nullptr;
      char chunk[4096];
      const ssize_t n = ::read(trace_, chunk, sizeof chunk);
      if (n <= 0) return nullptr;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // The next wait for a key, skipping the other events.
  json next_key_wait() {
    for (json ev = next_event(); !ev.is_null(); ev = next_event())
      if (ev["ev"] == "wait" && ev["for"] != "music") return ev;
    return nullptr;
  }
  int status() {
    int st = 0;
    ::waitpid(pid_, &st, 0);
    reaped_ = true;
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }

 private:
  pid_t pid_ = -1;
  int keys_ = -1, trace_ = -1;
  bool reaped_ = false;
  std::string buffer_;
};

TEST(ScriptOnAPipe, EachKeyIsTakenAsItArrives) {
  Bot bot;
  // The menu comes up while the script is still open and empty: the program waits for it.
  json wait = bot.next_key_wait();
  ASSERT_FALSE(wait.is_null()) << "the program did not reach its first prompt with the pipe open";
  EXPECT_EQ(wait["for"], "entry");
  EXPECT_EQ(wait["screen"][3], "1.STARTA SPELET");

  bot.type("2");
  wait = bot.next_key_wait();  // the editor waits for the next key of the entry
  ASSERT_FALSE(wait.is_null());
  EXPECT_EQ(wait["screen"][10], "? 2");
  bot.type("\\r");
  wait = bot.next_key_wait();
  ASSERT_FALSE(wait.is_null());
  EXPECT_EQ(wait["for"], "pause");
  EXPECT_EQ(wait["screen"][0], " Info om spelet:");

  // Typed in two pieces, split inside a named key: taken when the whole key is there.
  bot.type("{Spa");
  EXPECT_TRUE(bot.next_event(0.5).is_null());  // nothing happens on half a key
  bot.type("ce}");
  bot.close_keys();  // "{Space}" is no key: the script is malformed, found as it arrives
  EXPECT_EQ(bot.status(), 2);
}

TEST(ScriptOnAPipe, TheEndOfInputWhileAKeyIsAwaitedEndsWithStatus3) {
  Bot bot;
  ASSERT_FALSE(bot.next_key_wait().is_null());
  bot.type("3\\r");
  // The farewell waits for a key after its text; the input ends there.
  json wait = bot.next_key_wait();
  while (!wait.is_null() && wait["for"] != "pause") wait = bot.next_key_wait();
  ASSERT_FALSE(wait.is_null());
  bot.close_keys();
  EXPECT_EQ(bot.status(), 3);
}

}  // namespace
}  // namespace dim::e2e
