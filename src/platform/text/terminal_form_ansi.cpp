// A console without terminfo (Windows' own, with its VT sequences on): the plain ANSI form.
#include "platform/text/terminal_form.h"

namespace dim {

TerminalForm terminal_form(TextInk ink) {
  return TerminalForm::ansi(ink, !no_color_asked(), os::locale_character_set());
}

}  // namespace dim
