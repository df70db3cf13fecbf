// Speech that never holds the game back: what is to be said is queued, and a thread of its own
// connects to the service and says it. A service that hangs (it cannot open its audio, or it was
// stopped) blocks only that thread; the game goes on, and ends as it would without speech.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/text/speech.h"

namespace dim {

class SpeechQueue {
 public:
  // Opens the service on the speaker's thread; `open` returns nullptr with the reason in its
  // argument when there is none, and `on_failure` is told the reason (on that thread).
  using Opener = std::function<std::unique_ptr<Speech>(std::string& problem)>;
  SpeechQueue(Opener open, std::function<void(const std::string& problem)> on_failure);
  // As finish(false).
  ~SpeechQueue();
  SpeechQueue(const SpeechQueue&) = delete;
  SpeechQueue& operator=(const SpeechQueue&) = delete;

  // Neither waits for the service; each is handed to it in turn. What is late is dropped: the
  // oldest when kMostWaiting wait, and what waits from before an earlier stop when another
  // comes (the thread is a screen behind then).
  void say(std::string utf8);
  // Stops what is being said and what the service holds, once what came before is handed over.
  void stop();

  // The end. `let_it_finish`: what waits is still handed to the service, as long as the service
  // takes each line within kLastWords; otherwise (an end signal) nothing more is said and
  // nothing is waited for. A thread still held in a call of the service is left behind, to end
  // with the process.
  void finish(bool let_it_finish);

  static constexpr std::size_t kMostWaiting = 64;
  static constexpr auto kLastWords = std::chrono::seconds(1);

 private:
  // Shared with the thread, which may outlive the queue.
  struct Item {
    bool stop = false;
    std::string line;
  };
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Item> waiting;
    bool ending = false;   // nothing comes any more: say what waits, then end
    bool dropped = false;  // the thread is to end at once
    bool ended = false;
    std::uint64_t calls_done = 0;
  };
  static void run(const std::shared_ptr<State>& state, const Opener& open,
                  const std::function<void(const std::string&)>& on_failure);

  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::thread thread_;
  bool finished_ = false;
};

}  // namespace dim
