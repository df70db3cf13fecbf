// The console is written in UTF-16 from the program's UTF-8 (standard_streams), and a file or a
// pipe gets the UTF-8 itself: every character can be shown.
#include "os/character_set.h"

namespace dim::os {

CharacterSet locale_character_set() { return CharacterSet::Utf8; }

}  // namespace dim::os
