// The player's clock and the speaker, in real time.
//
// A thread of its own runs the player's ticks at their exact moments on the monotonic clock
// (absolute deadlines: a late wake-up runs the ticks it missed, in order, and none is skipped),
// whether or not a sound device is open. At each tick it renders the speaker's samples up to
// the tick's boundary, so that every tone change lands on the sample of its tick, and hands
// them to the WAV recording and to the audio output (audio_out.h: the desktop's sound device,
// which follows at a small constant latency).
// While the player stands and nothing sounds, the thread sleeps. When the thread wakes late and
// the device comes for samples whose time has passed, the device's thread runs the due ticks
// itself (the same ticks, in the same order, under the same lock), so that a busy machine does
// not turn sound into silence.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/live/audio_out.h"
#include "platform/live/machine_time.h"
#include "platform/recording/wav_writer.h"
#include "platform/speaker/speaker.h"
#include "platform/speaker/tick_driver.h"

namespace dim {

class PlayerClock {
 public:
  struct Options {
    bool mute = false;  // the silent output until unmuted
    int volume = 50;
    WavWriter* wav = nullptr;  // the recording of the sound, if any
    AudioOutMaker audio;       // the output to listen on (none: the silent one)
  };
  // The time the device stays open after the last sound: a second of the stream.
  static constexpr std::uint64_t kSilenceBeforeClosing = kSampleRate;

  // `tick` runs one player tick and returns true when it may have ended a wait; `wake` then
  // wakes the program's thread.
  PlayerClock(const MachineTime& time, const Options& options, std::function<bool()> tick,
              std::function<void()> wake);
  ~PlayerClock();  // finishes, if finish() has not run

  // The end of the run: the player's ticks stop, and the recording of the sound runs to now
  // and is complete (nothing more is written to it). Runs once.
  void finish();
  PlayerClock(const PlayerClock&) = delete;
  PlayerClock& operator=(const PlayerClock&) = delete;

  // Player ticks since the start: while the player runs, the ticks that have happened; inside
  // a tick, that tick.
  std::uint64_t now() const;
  // The first tick comes one tick period later, as when the PC's timer is loaded: the ticks
  // keep their grid from there on.
  void start();
  void stop() { running_ = false; }
  bool running() const { return running_; }
  // Holds the ticks off (recursive: a tick may take it again).
  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }

  // The speaker, from the program's thread or from inside a tick.
  void set_divisor(std::uint16_t divisor);
  void off();
  void bell();
  // The window's sound keys: the level from now on (0 to 100; the recording's too), and the
  // sound device closed, or there again for the next sound (the recording goes on either way).
  void set_volume(int volume);
  void set_muted(bool muted);

  // The output the samples go to now (for the figures of the benchmarks).
  const AudioOut* audio_out() const { return device_.get(); }

 private:
  // The tick's lock, held for a scope.
  struct Held {
    explicit Held(PlayerClock& c) : clock(c) { clock.lock(); }
    ~Held() { clock.unlock(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    PlayerClock& clock;
  };

  void loop();
  std::unique_ptr<AudioOut> make_device(bool muted);
  // The ticks that are due, for the sound device when the clock's thread is late with them.
  void render_due();
  // The ticks whose moment has come by `ns` after the machine's start, and the moment of tick n.
  std::uint64_t ticks_due(std::uint64_t ns) const;
  MachineTime::Clock::time_point moment_of(std::uint64_t tick) const;
  // The ticks up to `tick`: the player's, if it runs, and the samples up to each boundary.
  void catch_up(std::uint64_t tick);
  void after_change();
  template <class Change>
  void with_speaker(Change&& change);

  const MachineTime& time_;
  std::function<bool()> tick_;
  std::function<void()> wake_;

  // Under mutex_: the speaker, its ticks, and where the sound stands.
  std::recursive_timed_mutex mutex_;
  std::condition_variable_any cv_;
  Speaker speaker_;
  TickDriver driver_{speaker_};
  WavWriter* wav_;  // until finish()
  bool finished_ = false;
  const AudioOutMaker audio_;
  bool muted_;
  std::unique_ptr<AudioOut> device_;  // never null: the silent output while muted
  bool live_ = false;                 // the device is wanted: samples are rendered as time passes
  std::uint64_t last_sound_ = 0;      // the stream position at which the speaker last sounded
  std::uint64_t tick_now_ = 0;        // the tick running now
  // How far the ticks' grid lies behind the machine's start: each start of the player sets it so
  // that the first tick comes a whole period later. Only grows, by less than a tick each time.
  std::atomic<std::uint64_t> phase_ns_{0};
  std::atomic<std::uint64_t> ticks_run_{0};  // the tick boundaries passed
  bool stop_thread_ = false;
  std::atomic<bool> running_{false};  // the player's ticks are wanted
  std::thread thread_;
};

}  // namespace dim
