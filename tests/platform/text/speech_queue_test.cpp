// The speech queue: the game's calls never wait for the service, late lines are dropped, and
// the end neither hangs on a service that hangs nor loses what a working one was still to say.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/text/speech_queue.h"

namespace dim {
namespace {

// What the service was handed, and a gate that holds every call until it is opened.
struct Service {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = true;
  std::vector<std::string> calls;  // "stop" for a stop
  int held = 0;                    // calls waiting at the gate

  void call(const std::string& what) {
    std::unique_lock lock(mutex);
    ++held;
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
    --held;
    calls.push_back(what);
  }
  void wait_until_held() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return held > 0; });
  }
  void set_open(bool o) {
    const std::lock_guard lock(mutex);
    open = o;
    changed.notify_all();
  }
};

class FakeSpeech final : public Speech {
 public:
  explicit FakeSpeech(std::shared_ptr<Service> s) : s_(std::move(s)) {}
  void say(const std::string& utf8) override { s_->call(utf8); }
  void stop() override { s_->call("stop"); }

 private:
  std::shared_ptr<Service> s_;
};

SpeechQueue::Opener opener(const std::shared_ptr<Service>& s) {
  return [s](std::string&) -> std::unique_ptr<Speech> { return std::make_unique<FakeSpeech>(s); };
}

TEST(SpeechQueue, HandsEverythingOverInOrderAndLetsTheLastWordsBeSaid) {
  auto service = std::make_shared<Service>();
  SpeechQueue queue(opener(service), {});
  queue.say("a");
  queue.stop();
  queue.say("b");
  queue.say("c");
  queue.finish(true);
  const std::vector<std::string> expected{"a", "stop", "b", "c"};
  EXPECT_EQ(service->calls, expected);
}

TEST(SpeechQueue, AServiceThatHangsHoldsNothingBack) {
  auto service = std::make_shared<Service>();
  service->set_open(false);
  {
    SpeechQueue queue(opener(service), {});
    queue.say("first");
    service->wait_until_held();
    for (int i = 0; i < 1000; ++i) queue.say("line " + std::to_string(i));
    queue.stop();
    queue.finish(false);  // returns with the thread still held by the service
  }
  EXPECT_TRUE(service->calls.empty());
  service->set_open(true);  // the thread left behind ends too
}

TEST(SpeechQueue, LateLinesAreDropped) {
  auto service = std::make_shared<Service>();
  service->set_open(false);
  SpeechQueue queue(opener(service), {});
  queue.say("held");
  service->wait_until_held();
  // Two screens behind: what came before the earlier of two waiting stops goes.
  queue.say("old 1");
  queue.say("old 2");
  queue.stop();
  queue.say("behind");
  queue.stop();
  queue.say("new");
  service->set_open(true);
  queue.finish(true);
  const std::vector<std::string> expected{"held", "stop", "behind", "stop", "new"};
  EXPECT_EQ(service->calls, expected);

  // Too many waiting: the oldest go.
  auto slow = std::make_shared<Service>();
  slow->set_open(false);
  SpeechQueue many(opener(slow), {});
  many.say("held");
  slow->wait_until_held();
  const std::size_t sent = SpeechQueue::kMostWaiting + 10;
  for (std::size_t i = 0; i < sent; ++i) many.say(std::to_string(i));
  slow->set_open(true);
  many.finish(true);
  ASSERT_EQ(slow->calls.size(), SpeechQueue::kMostWaiting + 1);
  EXPECT_EQ(slow->calls[1], std::to_string(sent - SpeechQueue::kMostWaiting));
  EXPECT_EQ(slow->calls.back(), std::to_string(sent - 1));
}

TEST(SpeechQueue, NoServiceIsToldOnceAndTheQueueStillEnds) {
  std::vector<std::string> told;
  {
    SpeechQueue queue(
        [](std::string& problem) -> std::unique_ptr<Speech> {
          problem = "refused";
          return nullptr;
        },
        [&told](const std::string& problem) { told.push_back(problem); });
    queue.say("nobody hears this");
    queue.finish(true);
  }
  EXPECT_EQ(told, std::vector<std::string>{"refused"});
}

}  // namespace
}  // namespace dim
