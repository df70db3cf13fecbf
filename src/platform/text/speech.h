// Speech through the desktop's speech service (speech-dispatcher), in the Swedish voice where
// one is installed.
#pragma once

#include <memory>
#include <string>

namespace dim {

class Speech {
 public:
  virtual ~Speech() = default;
  // Queued after what is being said.
  virtual void say(const std::string& utf8) = 0;
  // Stops what is being said and what is queued.
  virtual void stop() = 0;
};

// Connects to the service. nullptr when there is none; `problem` then says why.
std::unique_ptr<Speech> open_speech(std::string& problem);

}  // namespace dim
