// A build without a speech service (Windows): --speak says so, and the game goes on silent.
#include "os/translate.h"
#include "platform/text/speech.h"

namespace dim {

std::unique_ptr<Speech> open_speech(std::string& problem) {
  problem = tr("this build of the program has no speech");
  return nullptr;
}

}  // namespace dim
