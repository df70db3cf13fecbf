// Pictures of the screen as 640x200 indexed-colour PNG files.
#pragma once

#include <string>

#include "machine/picture.h"

namespace dim {

// A 640x200 indexed-colour PNG of the screen.
bool write_png(const std::string& path, const Picture& picture);

// DIR/0001.png, DIR/0002.png, ...
class ScreenPictures {
 public:
  explicit ScreenPictures(std::string dir);  // creates DIR if missing; throws std::runtime_error
  void shot(const Picture& picture);  // throws std::runtime_error when the file cannot be written
  int count() const { return count_; }

 private:
  std::string dir_;
  int count_ = 0;
};

}  // namespace dim
