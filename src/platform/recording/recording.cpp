/*
 * Builds the recorders that the options ask for and passes the machine's events on to them. A
 * recorder that was not asked for stays a null pointer, and the calls meant for it do nothing. The
 * trace and the WAV writer remember a failed write until check() or finish() throws it, while a
 * picture that cannot be written throws straight from the call that takes it.
 */
#include "platform/recording/recording.h"

#include <stdexcept>
#include <string>

#include "os/translate.h"

namespace dim {

namespace {

// `what` is a message with {1} for the file and {2} for why.
os::WrittenFile open_output(const std::string& path, const char* what) {
  std::error_code error;
  os::WrittenFile file = os::WrittenFile::output(path, error);
  if (error) throw std::runtime_error(tr(what, {path, error.message()}));
  return file;
}

}  // namespace

Recording::Recording(const MachineOptions& options) {
  // Every output is opened and checked before any is emptied: a run that cannot record all it
  // was asked to leaves the files it was given as they were.
  const bool trace_file = !options.trace_path.empty() && options.trace_path != "-";
  os::WrittenFile trace, wav;
  try {
    if (trace_file)
      trace = open_output(options.trace_path, tr_later("cannot write the trace {1}: {2}"));
    if (!options.screens_dir.empty())
      pictures_ = std::make_unique<ScreenPictures>(options.screens_dir);
    if (!options.wav_path.empty()) {
      wav = open_output(options.wav_path, tr_later("cannot open the WAV file {1}: {2}"));
      wav_ = std::make_unique<WavWriter>(options.wav_path, std::move(wav));
    }
    // A trace to "-" has no file to open ahead, so it takes the constructor that gets the name
    // alone.
    if (trace_file) trace_ = std::make_unique<Trace>(options.trace_path, std::move(trace));
    else if (!options.trace_path.empty()) trace_ = std::make_unique<Trace>(options.trace_path);
  } catch (...) {
    trace.discard();
    wav.discard();
    throw;
  }
}

void Recording::check() const {
  if (trace_) {
    // The trace is asked first: when both outputs have failed, its message is the one thrown.
    const std::string failure = trace_->failure();
    if (!failure.empty()) throw std::runtime_error(failure);
  }
  if (wav_ && !wav_->ok()) throw std::runtime_error(wav_->failure());
}

void Recording::finish() {
  // Closed before the check, because completing the header and closing the file can fail too, and
  // ok() tells of that only afterwards.
  if (wav_) wav_->close();
  check();
}

void Recording::trace_wait(std::uint64_t t, WaitFor what, const Picture& picture) {
  if (trace_) trace_->wait(t, what, picture);
}

void Recording::picture_at_wait(WaitFor what, const Picture& picture) {
  if (pictures_ && is_key_wait(what)) pictures_->shot(picture);
}

void Recording::last_picture(const Picture& picture) {
  // Taken whatever the program was doing, without the key-wait test. In a run with no key wait
  // this is the first picture, and so the one that clears away those of an earlier run.
  if (pictures_) pictures_->shot(picture);
}

void Recording::entry(std::uint64_t t, std::string_view cp437_text, std::optional<float> value,
                      std::string_view rejection) {
  if (trace_) trace_->entry(t, cp437_text, value, rejection);
}

void Recording::tone(std::uint64_t t, ToneKind kind, std::uint16_t ticks, std::uint16_t divisor) {
  if (trace_) trace_->tone(t, kind, ticks, divisor);
}

void Recording::speaker_off(std::uint64_t t) {
  if (trace_) trace_->speaker_off(t);
}

void Recording::bell(std::uint64_t t) {
  if (trace_) trace_->bell(t);
}

void Recording::end(std::uint64_t t, std::uint16_t code) {
  if (trace_) trace_->end(t, code);
}

}  // namespace dim
