// The player's clock and the speaker on the desktop. With a sound device, the device's callback
// renders the speaker and runs the player's ticks at their samples; without one (muted, or no
// device), a thread of its own runs them on the monotonic clock and renders only for the WAV
// recording.
#pragma once

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/parts/speaker.h"
#include "platform/parts/tick_driver.h"
#include "platform/parts/wav_writer.h"
#include "platform/sdl/machine_time.h"

namespace dim {

class PlayerClock {
 public:
  struct Options {
    bool mute = false;
    int volume = 50;
    WavWriter* wav = nullptr;  // the recording of the sound, if any
  };
  // `tick` runs one player tick and returns true when it may have ended a wait; `wake` then
  // wakes the program's thread.
  PlayerClock(const MachineTime& time, const Options& options, std::function<bool()> tick,
              std::function<void()> wake);
  ~PlayerClock();  // the recording runs to the end
  PlayerClock(const PlayerClock&) = delete;
  PlayerClock& operator=(const PlayerClock&) = delete;

  // Player ticks since the start; inside a tick, that tick.
  std::uint64_t now() const;
  void start();
  void stop() { running_ = false; }
  // Holds the ticks off (recursive: a tick may take it again).
  void lock();
  void unlock();

  // The speaker, from the program's thread or from inside a tick.
  void set_divisor(std::uint16_t divisor);
  void off();
  void bell();

 private:
  // The tick's lock, held for a scope.
  struct Held {
    explicit Held(PlayerClock& c) : clock(c) { clock.lock(); }
    ~Held() { clock.unlock(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    PlayerClock& clock;
  };

  static void audio_callback(void* self, Uint8* stream, int len);
  void on_tick(std::uint64_t t, bool& wake);
  void ticker_loop();
  void catch_up(std::uint64_t tick);  // without a device: the clock's ticks up to `tick`
  template <class Change>
  void with_speaker(Change&& change);

  const MachineTime& time_;
  std::function<bool()> tick_;
  std::function<void()> wake_;

  // `speaker_` is touched only under the tick's lock.
  Speaker speaker_;
  TickDriver driver_{speaker_};
  WavWriter* const wav_;
  SDL_AudioDeviceID audio_ = 0;
  std::recursive_mutex ticker_mutex_;
  std::condition_variable_any ticker_cv_;
  bool ticker_stop_ = false;
  std::thread ticker_;
  std::atomic<bool> running_{false};
  std::atomic<std::uint64_t> device_ticks_{0};  // with a device: the tick the sound has reached
  std::uint64_t tick_now_ = 0;                  // the tick running now (under the lock)
  std::vector<std::int16_t> render_buffer_;
};

}  // namespace dim
