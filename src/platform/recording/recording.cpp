#include "platform/recording/recording.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "machine/cp437.h"
#include "platform/scripts/key_script.h"

namespace dim {

namespace {

ScriptFeeder make_feeder(const MachineOptions& options, int wake_fd) {
  if (options.script) return ScriptFeeder(options.script, wake_fd);
  return ScriptFeeder(options.keys);
}

}  // namespace

Recording::Recording(const MachineOptions& options, int wake_fd)
    : printer_(options.printer),
      feeder_(make_feeder(options, wake_fd)),
      has_script_(!options.keys.empty() || options.script) {
  if (!options.trace_path.empty()) trace_ = std::make_unique<Trace>(options.trace_path);
  if (!options.screens_dir.empty())
    pictures_ = std::make_unique<ScreenPictures>(options.screens_dir);
  if (!options.wav_path.empty()) wav_ = std::make_unique<WavWriter>(options.wav_path.c_str());
}

void Recording::check() const {
  if (trace_) {
    const std::string failure = trace_->failure();
    if (!failure.empty()) throw std::runtime_error(failure);
  }
  if (wav_ && !wav_->ok()) throw std::runtime_error(wav_->failure());
}

void Recording::finish() {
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

bool Recording::type_key_for_wait(Machine& machine, std::uint64_t now) {
  const auto key = feeder_.key_for_wait(now);
  if (key) press_key(machine, *key);
  return key.has_value();
}

bool Recording::type_due_keys(Machine& machine, std::uint64_t now) {
  const auto keys = feeder_.due(now);
  for (const KeyStroke& k : keys) press_key(machine, k);
  return !keys.empty();
}

void press_key(Machine& machine, const KeyStroke& key) {
  for (const KeyStroke& s : press_strokes(key)) machine.deliver(s);
}

void echo_to_terminal(std::uint8_t cp437) {
  if (cp437 == '\r') return;  // CR LF is the console's line end; the terminal wants LF alone
  const char byte = static_cast<char>(cp437);
  const std::string text = utf8_from_cp437(std::string_view(&byte, 1));
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace dim
