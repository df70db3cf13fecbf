// A message in a box of its own on the display, for what goes wrong before there is a window:
// a player who started the program from the desktop's menu reads no standard error.
#pragma once

#include <string>

namespace dim {

// Shows `text` under `title` until the user closes it; false when there is no display to show
// it on.
bool show_message_box(const std::string& title, const std::string& text);

}  // namespace dim
