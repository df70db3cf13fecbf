// What the libraries under the window are told before they start, to save them work that a
// start of the window would otherwise pay for every time.
#pragma once

namespace dim {

// Gives libX11 a folder in the user's cache for its compiled Compose table (it parses the
// locale's table at every start otherwise, and keeps a cache only where a folder exists for
// it), and tells libdbus that there is no session bus where none is set or running (it would
// fork to start one, for nobody to talk to). Whatever the user set stays. Called before any
// thread starts: it changes the environment.
void prepare_window_libraries();

}  // namespace dim
