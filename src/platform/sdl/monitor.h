// How a monitor shows the picture: the sixteen colours as they are, or a monochrome monitor that
// shows each colour at its brightness in the colour of its phosphor. Only the window's picture
// changes; screens, traces and recordings keep the exact colours.
#pragma once

#include <array>

#include "machine/picture.h"
#include "platform/sdl/window_options.h"

namespace dim {

// The colours that the monitor shows for the sixteen colour indexes.
std::array<Rgb, 16> shown_colours(const std::array<Rgb, 16>& colours, Monitor m);

}  // namespace dim
