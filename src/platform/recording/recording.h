// What every machine records the same way, built from the options: the trace, the pictures of
// the screen and the WAV file of the speaker's sound.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "machine/machine.h"
#include "platform/machine_options.h"
#include "platform/recording/screen_pictures.h"
#include "platform/recording/trace.h"
#include "platform/recording/wav_writer.h"

namespace dim {

class Recording {
 public:
  // Opens what the options ask for; throws std::runtime_error naming the file that cannot be
  // written.
  explicit Recording(const MachineOptions& options);

  // Throws std::runtime_error naming the file when something could not be written (a full
  // disk): the machine calls it where the program can stop.
  void check() const;
  // Completes the trace and the WAV file; throws as check() does when anything failed.
  void finish();

  // A wait begins at player tick t: its trace line, and for a key wait a picture of the screen.
  void wait_begun(std::uint64_t t, WaitFor what, const Picture& picture) {
    trace_wait(t, what, picture);
    picture_at_wait(what, picture);
  }
  // The two halves, for a machine whose player ticks run on a thread of their own: it writes
  // the wait's line under the player's lock, so that no later tick's tone comes before it.
  void trace_wait(std::uint64_t t, WaitFor what, const Picture& picture);
  void picture_at_wait(WaitFor what, const Picture& picture);
  // The screen just before the text console returns: the last picture.
  void last_picture(const Picture& picture);

  // The trace's events (nothing without a trace).
  void entry(std::uint64_t t, std::string_view cp437_text, std::optional<float> value,
             std::string_view rejection);
  void tone(std::uint64_t t, ToneKind kind, std::uint16_t ticks, std::uint16_t divisor);
  void speaker_off(std::uint64_t t);
  void bell(std::uint64_t t);
  void end(std::uint64_t t, std::uint16_t code);

  // The speaker's sound, when it is recorded (nullptr otherwise).
  WavWriter* wav() { return wav_.get(); }

 private:
  std::unique_ptr<Trace> trace_;
  std::unique_ptr<ScreenPictures> pictures_;
  std::unique_ptr<WavWriter> wav_;
};

}  // namespace dim
