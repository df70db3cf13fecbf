// Where the player's clock hands the speaker's samples for listening: a sound device, or
// nowhere. The clock renders the samples at their moments and writes them here, each at its
// position in the stream (sample n is n / 48000 s after the stream's start).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/live/machine_time.h"

namespace dim {

class AudioOut {
 public:
  virtual ~AudioOut() = default;

  // The writer's side: one thread at a time (the clock's lock held).
  //
  // A sound begins at stream position `at`: the output opens, if it is not open, and plays from
  // there.
  virtual void begin(std::uint64_t at) = 0;
  // Samples for the stream positions from `at` on. Positions only grow; a gap between one write
  // and the next is silence.
  virtual void write(std::uint64_t at, const std::int16_t* samples, std::size_t n) = 0;
  // Nothing sounds after stream position `at`: the output closes once it has played that far.
  virtual void end(std::uint64_t at) = 0;
  // False once the output could not be opened or went away: the clock goes on without it.
  virtual bool available() const = 0;
  // Closes the output, waiting for it at most `bound`; false when it did not answer by then (a
  // sound server that is stopped): it must then be left as it is, not destroyed, since its
  // threads may be inside the system's calls to the end of the process.
  virtual bool close_within(std::chrono::milliseconds bound) {
    (void)bound;
    return true;
  }
};

// Renders what is due by now and hands it over through write(), or does nothing if it cannot
// within a moment: an output whose own thread comes for samples calls it when the clock's thread
// is late with them.
using RenderDue = std::function<void()>;

// Makes the output a clock feeds. The stream's position 0 lies `stream_delay_ns` after the start
// of the machine's clock `time`.
using AudioOutMaker = std::function<std::unique_ptr<AudioOut>(
    const MachineTime& time, const std::atomic<std::uint64_t>& stream_delay_ns,
    RenderDue render_due)>;

// An output that plays nothing and is never there: the clock renders nothing for it (a run
// without a sound system, the tests).
std::unique_ptr<AudioOut> make_silent_audio_out(const MachineTime& time,
                                                const std::atomic<std::uint64_t>& stream_delay_ns,
                                                RenderDue render_due);

}  // namespace dim
