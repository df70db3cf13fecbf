// Where the program's own messages in other languages are found.
#pragma once

namespace dim {

// Opens the catalogue of the program's messages for the user's language: the build tree's
// beside the program as built, else the installed one, relative to the installed program (the
// Windows program's are built into it).
// First thing in main, before any thread starts.
void use_message_catalogue();

}  // namespace dim
