#include "platform/text/speech_queue.h"

#include <utility>

#include "os/thread_signals.h"

namespace dim {

SpeechQueue::SpeechQueue(Opener open, std::function<void(const std::string&)> on_failure) {
  thread_ = std::thread([state = state_, open = std::move(open),
                         on_failure = std::move(on_failure)] { run(state, open, on_failure); });
}

SpeechQueue::~SpeechQueue() { finish(false); }

void SpeechQueue::say(std::string utf8) {
  {
    const std::lock_guard lock(state_->mutex);
    if (state_->ending) return;
    if (state_->waiting.size() >= kMostWaiting) state_->waiting.pop_front();
    state_->waiting.push_back({false, std::move(utf8)});
  }
  state_->changed.notify_all();
}

void SpeechQueue::stop() {
  {
    const std::lock_guard lock(state_->mutex);
    if (state_->ending) return;
    // What came before an earlier stop that still waits is a screen behind already.
    auto& waiting = state_->waiting;
    for (auto it = waiting.end(); it != waiting.begin();) {
      if ((--it)->stop) {
        waiting.erase(waiting.begin(), it);
        break;
      }
    }
    waiting.push_back({true, {}});
  }
  state_->changed.notify_all();
}

void SpeechQueue::finish(bool let_it_finish) {
  if (finished_) return;
  finished_ = true;
  std::unique_lock lock(state_->mutex);
  state_->ending = true;
  if (let_it_finish) {
    state_->changed.notify_all();
    // Each call the service finishes in time buys the next one its time.
    for (std::uint64_t done = state_->calls_done; !state_->ended; done = state_->calls_done) {
      if (!state_->changed.wait_for(lock, kLastWords,
                                    [&] { return state_->ended || state_->calls_done != done; }))
        break;  // the service hangs
    }
    if (state_->ended) {
      lock.unlock();
      thread_.join();
      return;
    }
  }
  // Nothing more is said; the thread may be held in a call of the service, which is left to end
  // with the process (the thread keeps its own share of the state).
  state_->waiting.clear();
  state_->dropped = true;
  state_->changed.notify_all();
  lock.unlock();
  thread_.detach();
}

void SpeechQueue::run(const std::shared_ptr<State>& state, const Opener& open,
                      const std::function<void(const std::string&)>& on_failure) {
  std::string problem;
  std::unique_ptr<Speech> speech = open(problem);
  if (!speech && on_failure) on_failure(problem);
  // The signals are the game's: the calls of the service on this thread go on through them.
  // Only now: a service started while it opened would keep the signals blocked for good.
  os::leave_signals_to_other_threads();
  std::unique_lock lock(state->mutex);
  for (;;) {
    state->changed.wait(lock,
                        [&] { return state->dropped || state->ending || !state->waiting.empty(); });
    if (state->dropped || state->waiting.empty()) break;
    const Item item = std::move(state->waiting.front());
    state->waiting.pop_front();
    lock.unlock();
    if (speech) {
      if (item.stop) speech->stop();
      else speech->say(item.line);
    }
    lock.lock();
    ++state->calls_done;
    state->changed.notify_all();
  }
  lock.unlock();
  speech.reset();  // the connection closes on this thread, which alone used it
  lock.lock();
  state->ended = true;
  state->changed.notify_all();
}

}  // namespace dim
