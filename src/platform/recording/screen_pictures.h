// Pictures of the screen as 640x200 indexed-colour PNG files.
#pragma once

#include <string>

#include "machine/picture.h"

namespace dim {

// A 640x200 indexed-colour PNG of the screen.
bool write_png(const std::string& path, const Picture& picture);

// DIR/0001.png, DIR/0002.png, ...; the first picture clears away those of an earlier run (the
// files named so, nothing else).
class ScreenPictures {
 public:
  // Creates DIR if missing; throws std::runtime_error when it cannot be written, or when
  // another user may write into it (and it is not sticky).
  explicit ScreenPictures(std::string dir);
  void shot(const Picture& picture);  // throws std::runtime_error when the file cannot be written
  int count() const { return count_; }

 private:
  std::string dir_;
  int count_ = 0;
};

}  // namespace dim
