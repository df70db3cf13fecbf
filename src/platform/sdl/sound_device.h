// The sound device, following the speaker's stream at a small constant latency.
//
// The player's clock renders the speaker's samples at their moments on the monotonic clock and
// hands them over here, each at its position in the stream (sample n is n / 48000 s after the
// machine's start). The device plays them in order from a ring, a fixed distance behind: the
// sound keeps the samples' spacing exactly, and the device starting late, stalling or going
// away never holds the clock back.
//
// A clock thread that wakes late (a busy machine: it runs at the ordinary priority, while the
// sound server and the audio thread are favoured) would leave the device to play silence in
// place of samples whose time has already come. The device then asks for them first: the
// renderer given at construction runs the ticks that are due, on the audio thread, unless the
// clock's thread is in the middle of them itself.
//
// The device is open only while something sounds: begin() opens it (on a thread of its own,
// so that neither the clock nor the program waits for it), end() closes it once the last
// sound has been played. Closed, no thread of it wakes.
#pragma once

#include <SDL.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/live/audio_out.h"
#include "platform/live/machine_time.h"

namespace dim {

class SoundDevice final : public AudioOut {
 public:
  // Samples the device takes at a time: 5 ms, a whole number of milliseconds, so that the
  // drivers that time their buffers by the millisecond (disk, dummy) keep the rate.
  static constexpr std::uint16_t kBufferSamples = 240;
  // How far behind the stream the device starts, beyond what it takes ahead when it starts
  // (its buffer, or the sound server's when that is larger): the tick in which samples are
  // rendered together (83), the speaker's lookahead (16) and room for a buffer asked for early.
  static constexpr std::uint64_t kMarginSamples = 144;
  // The sound PulseAudio keeps queued for the device, in milliseconds. SDL asks the server for
  // one device buffer (5 ms), which runs dry whenever the server or SDL's thread is a few
  // milliseconds late, and every such gap would push all later sound back. On a busy machine
  // the server's main thread and SDL's audio thread, favoured as they are, are now and then
  // 10 to 18 ms late; 20 ms keeps the latency from a tick to its sound under 30 ms.
  static constexpr int kPulseLatencyMs = 20;
  // The ring: about 1.4 s of sound, so that a device that takes long to start still begins
  // with the sound that asked for it.
  static constexpr std::size_t kRingSamples = 65536;

  struct Stats {
    std::uint64_t opened = 0;         // times the device was opened
    std::uint64_t open_failures = 0;  // times it could not be
    std::uint64_t underruns = 0;      // samples the device wanted before they were rendered
    std::uint64_t rendered_late = 0;  // times it had to ask for samples that were due
    std::uint64_t lost = 0;           // samples dropped because the device fell too far behind
    std::uint64_t last_open_ns = 0;   // how long the last opening took
    std::int64_t min_latency = 0;     // samples between the stream's time and the hand-over,
    std::int64_t max_latency = 0;     // at each buffer of the last opening
  };

  // Starts the device's thread, which sleeps until a sound begins; `render_due` is called on the
  // audio thread (audio_out.h). The stream's position 0 lies
  // `stream_delay_ns` after the start of the machine's clock `time`.
  SoundDevice(const MachineTime& time, const std::atomic<std::uint64_t>& stream_delay_ns,
              RenderDue render_due);
  ~SoundDevice() override;  // closes the device
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  // The writer's side: one thread at a time (the clock's lock held).
  //
  // A sound begins at stream position `at`: the device opens, if it is not open, and plays
  // from there.
  void begin(std::uint64_t at) override;
  // Samples for the stream positions from `at` on. Positions only grow; a gap between one
  // write and the next is silence.
  void write(std::uint64_t at, const std::int16_t* samples, std::size_t n) override;
  // Nothing sounds after stream position `at`: the device closes once it has played that far.
  void end(std::uint64_t at) override;

  // False once the device could not be opened or went away while open (said once on standard
  // error): the clock goes on without sound.
  bool available() const override { return available_; }
  bool close_within(std::chrono::milliseconds bound) override;
  bool is_open() const { return open_; }
  Stats stats() const;

 private:
  static void callback(void* self, Uint8* stream, int len);
  void fill(std::int16_t* out, std::size_t n);
  void loop();
  bool open_device();
  void close_device();
  // An open device that SDL has not stopped (a device that went away is stopped).
  bool device_present() const;
  void give_up();  // no device from now on (mutex_ held)

  // The ring. Slot s % kRingSamples holds stream sample s for valid_from_ <= s < written_.
  std::array<std::int16_t, kRingSamples> ring_{};
  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> valid_from_{0};

  // The reader's side (the device's callback).
  std::atomic<std::uint64_t> read_pos_{0};
  bool aligned_ = false;  // read_pos_ is set for this opening
  // Samples the device takes ahead of its time when it starts (its buffer or the server's).
  std::atomic<std::uint64_t> ahead_{kBufferSamples};
  std::atomic<std::uint64_t> underruns_{0};
  std::atomic<std::uint64_t> rendered_late_{0};
  std::atomic<std::uint64_t> lost_{0};
  std::atomic<std::int64_t> min_latency_{0};
  std::atomic<std::int64_t> max_latency_{0};

  // What the writer asks of the device's thread.
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool want_open_ = false;
  std::atomic<bool> wanted_{false};         // want_open_, for the callback
  std::atomic<std::uint64_t> begin_at_{0};  // where the sound that asked for the device begins
  std::uint64_t end_at_ = 0;                // where the last sound ended
  bool stop_ = false;
  bool finished_ = false;               // the device's thread has closed the device and ends
  std::atomic<bool> abandoned_{false};  // left as it is: the clock is gone
  std::uint64_t opened_ = 0;
  std::uint64_t open_failures_ = 0;
  std::uint64_t last_open_ns_ = 0;
  std::string open_error_;  // why the device could not be opened

  std::atomic<bool> available_{true};
  std::atomic<bool> open_{false};
  SDL_AudioDeviceID device_ = 0;
  const MachineTime& time_;
  const std::atomic<std::uint64_t>& stream_delay_ns_;
  const RenderDue render_due_;
  std::thread thread_;
};

// What the sound device's libraries are told before they start (the queue PulseAudio keeps),
// through the environment: called before the machine that uses the device starts any thread,
// since the environment must not change while another thread may read it.
void prepare_sound_device();

// True once a sound device was left open because it did not answer: SDL must not be shut down
// then, since that would close the device again and wait on it.
bool sound_device_abandoned();

// The sound device as the output of a player's clock (an AudioOutMaker).
std::unique_ptr<AudioOut> make_sound_device(const MachineTime& time,
                                            const std::atomic<std::uint64_t>& stream_delay_ns,
                                            RenderDue render_due);

}  // namespace dim
