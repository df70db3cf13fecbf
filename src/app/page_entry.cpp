// The program in a page: the page calls dim_run() once for each run, and shows its end.
#include <emscripten.h>

#include <exception>

#include "console/screen.h"
#include "game/game.h"
#include "platform/web/web_machine.h"

extern "C" EMSCRIPTEN_KEEPALIVE int dim_run(int volume) {
  dim::WebOptions options;
  options.volume = volume;
  const auto machine = dim::make_web_machine(options);
  dim::Runtime runtime(*machine);
  try {
    return runtime.run();
  } catch (const std::exception& e) {
    runtime.player.stop_player();
    if (runtime.screen.state.mode == dim::kGraphicsMode) machine->close_display();
    emscripten_log(EM_LOG_ERROR, "dimmelborg: %s", e.what());
    return 1;
  }
}
