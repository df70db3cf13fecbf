#include "platform/live/audio_out.h"

namespace dim {

namespace {

class SilentAudioOut final : public AudioOut {
 public:
  void begin(std::uint64_t) override {}
  void write(std::uint64_t, const std::int16_t*, std::size_t) override {}
  void end(std::uint64_t) override {}
  bool available() const override { return false; }
};

}  // namespace

// Its signature is every AudioOutMaker's, which takes the renderer to keep it.
std::unique_ptr<AudioOut> make_silent_audio_out(
    const MachineTime&, const std::atomic<std::uint64_t>&,
    RenderDue /*unused*/) {  // NOLINT(performance-unnecessary-value-param)
  return std::make_unique<SilentAudioOut>();
}

}  // namespace dim
