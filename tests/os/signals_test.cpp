// The signal catcher both ways it takes signals, and the whole write that an end request ends.
#include "os/signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "os/standard_streams.h"
#include "os/wait.h"
#include "os/wakeup.h"

namespace dim {
namespace {

TEST(SignalCatcher, InterruptsAreBreaksOrEndsAndEachEndsTheWait) {
  struct Case {
    const char* name;
    os::SignalOptions options;
    int sig;
    int breaks;
    bool end;
    bool counts_as_wake;  // the signal thread wakes; a handler only nudges
  };
  const Case cases[] = {
      {"handler break", {}, SIGINT, 1, false, false},
      {"handler end", {}, SIGTERM, 0, true, false},
      {"handler hang-up", {}, SIGHUP, 0, true, false},
      {"interrupt ends", {.interrupt_ends = true}, SIGINT, 0, true, false},
      {"thread break", {.on_thread = true}, SIGINT, 1, false, true},
      {"thread end", {.on_thread = true}, SIGTERM, 0, true, true},
  };
  for (const Case& c : cases) {
    os::Wakeup wakeup;
    os::SignalCatcher catcher(wakeup, c.options);
    kill(getpid(), c.sig);
    EXPECT_TRUE(os::wait_for(os::kNoWaitHandle, wakeup.handle(), 5000).woken) << c.name;
    EXPECT_EQ(wakeup.take(), c.counts_as_wake) << c.name;
    EXPECT_EQ(catcher.take_breaks(), c.breaks) << c.name;
    EXPECT_EQ(catcher.end_requested(), c.end) << c.name;
    EXPECT_FALSE(os::wait_for(os::kNoWaitHandle, wakeup.handle(), 0).woken)
        << c.name << ": emptied";
  }
  // The next catcher starts afresh.
  os::Wakeup wakeup;
  const os::SignalCatcher catcher(wakeup, {});
  EXPECT_FALSE(catcher.end_requested());
}

// Standard output a full pipe nobody reads: the write blocks until the end is asked for.
TEST(WriteAll, AWriteThatBlocksGivesUpWhenTheRunIsToldToEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  const std::string chunk(4096, 'x');
  while (write(fds[1], chunk.data(), chunk.size()) > 0) {}
  fcntl(fds[1], F_SETFL, 0);
  const int saved_stdout = dup(STDOUT_FILENO);
  dup2(fds[1], STDOUT_FILENO);

  os::Wakeup wakeup;
  const os::SignalCatcher catcher(wakeup, {});
  std::atomic<bool> done{false};
  const pthread_t writer = pthread_self();
  std::thread ender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pthread_kill(writer, SIGTERM);
    // Should the write go on blocking, the pipe is emptied so that the test ends, failing.
    for (int i = 0; i < 200 && !done; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    char buf[65536];
    while (!done) {
      if (read(fds[0], buf, sizeof buf) <= 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const bool written = os::write_all(os::StandardStream::Output, chunk);
  done = true;
  ender.join();

  dup2(saved_stdout, STDOUT_FILENO);
  close(saved_stdout);
  close(fds[0]);
  close(fds[1]);
  EXPECT_TRUE(catcher.end_requested());
  EXPECT_FALSE(written);
}

// A run that does not end after a request to end (it waits on something that never answers,
// whatever interrupts it) is ended by the signal once the grace is over; one that ends in time
// is not.
TEST(SignalCatcher, ARunThatDoesNotEndInTimeIsEndedByTheSignal) {
  struct Case {
    const char* name;
    os::SignalOptions options;
    int sig;
  };
  const Case cases[] = {
      {"handlers, SIGTERM", {}, SIGTERM},
      {"handlers, SIGHUP", {}, SIGHUP},
      {"handlers, SIGINT that ends", {.interrupt_ends = true}, SIGINT},
      {"thread, SIGTERM", {.on_thread = true}, SIGTERM},
  };
  // All at once, each in a process of its own.
  std::vector<std::pair<pid_t, std::pair<const Case*, bool>>> runs;
  for (const Case& c : cases) {
    for (const bool hangs : {true, false}) {
      const pid_t pid = fork();
      if (pid == 0) {
        os::Wakeup wakeup;
        {
          const os::SignalCatcher catcher(wakeup, c.options);
          kill(getpid(), c.sig);
          if (hangs) {
            for (;;) pause();
          }
          while (!catcher.end_requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Ended in order: longer than the grace, without the catcher.
        std::this_thread::sleep_for(os::kEndGrace * 2);
        _exit(0);
      }
      runs.push_back({pid, {&c, hangs}});
    }
  }
  for (const auto& [pid, run] : runs) {
    const auto& [c, hangs] = run;
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    if (hangs) {
      EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == c->sig) << c->name << ", hanging";
    } else {
      EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << c->name;
    }
  }
}

}  // namespace
}  // namespace dim
