// The module's entry: the window's and the terminal's factories. Everything else in the module
// stays private to it (desktop_module.map).
#include "platform/module/desktop_module.h"

#include "platform/sdl/sdl_machine.h"
#include "platform/text/text_machine.h"

extern "C" const dim::DesktopModule dim_desktop_module = {DIM_MODULE_STAMP, &dim::make_sdl_machine,
                                                          &dim::make_text_machine};
