/*
 * Puts up SDL's simple error box with no parent window, turning its zero for success into true.
 */
#include "platform/sdl/message_box.h"

#include <SDL.h>

namespace dim {

bool show_message_box(const std::string& title, const std::string& text) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) == 0;
}

}  // namespace dim
