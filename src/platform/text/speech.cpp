#include "platform/text/speech.h"

#include <libspeechd.h>

#include <cstdlib>

namespace dim {

namespace {

class SpeechDispatcher final : public Speech {
 public:
  explicit SpeechDispatcher(SPDConnection* c) : c_(c) {
    spd_set_language(c_,
                     "sv");  // the game's language; the service keeps its own voice if it has none
  }
  ~SpeechDispatcher() override { spd_close(c_); }
  SpeechDispatcher(const SpeechDispatcher&) = delete;
  SpeechDispatcher& operator=(const SpeechDispatcher&) = delete;

  void say(const std::string& utf8) override { spd_say(c_, SPD_MESSAGE, utf8.c_str()); }
  void stop() override { spd_cancel(c_); }

 private:
  SPDConnection* c_;
};

}  // namespace

std::unique_ptr<Speech> open_speech(std::string& problem) {
  char* error = nullptr;
  // The address is made here and freed here: the library keeps no hold of it, and frees its own
  // only when the connection succeeds.
  SPDConnectionAddress* address = spd_get_default_address(&error);
  if (!address) {
    problem = error ? error : "no address for the speech service";
    std::free(error);
    return nullptr;
  }
  // The service is started on demand at its usual place; an address given in SPEECHD_ADDRESS
  // names one that runs already.
  const int autospawn = std::getenv("SPEECHD_ADDRESS") == nullptr ? 1 : 0;
  SPDConnection* c =
      spd_open2("dimmelborg", "main", nullptr, SPD_MODE_THREADED, address, autospawn, &error);
  SPDConnectionAddress__free(address);
  if (!c) {
    problem = error ? error : "cannot connect";
    std::free(error);
    return nullptr;
  }
  return std::make_unique<SpeechDispatcher>(c);
}

}  // namespace dim
