/*
 * Works out the folder of message catalogues from where the program sits, keeping the configured
 * install path when that place is unknown.
 */
#include "app/message_catalogue.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "os/module.h"
#include "os/translate.h"

namespace dim {

void use_message_catalogue() {
#ifdef DIM_LOCALE_FROM_PROGRAM
  namespace fs = std::filesystem;
  fs::path folder = DIM_INSTALL_FULL_LOCALEDIR;
  if (const std::optional<fs::path> beside = os::program_folder()) {
    std::error_code error;
    // With an error_code a failed check counts as no directory, and the installed folder is taken.
    folder = fs::is_directory(*beside / "locale", error)
                 ? *beside / "locale"
                 : (*beside / DIM_LOCALE_FROM_PROGRAM).lexically_normal();
  }
  os::use_message_catalogue(folder.string());
#else
  os::use_message_catalogue({});  // a program that carries its catalogues, or speaks English
#endif
}

}  // namespace dim
