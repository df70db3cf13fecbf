// Drawing strings: line pictures drawn from the pen of the screen.
#pragma once

#include <string_view>

#include "console/screen.h"
#include "notation/grammar.h"

namespace dim {

void draw_path(Screen& screen, const VariableTable& vars, std::string_view cp437);

}  // namespace dim
