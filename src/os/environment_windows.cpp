#include <stdlib.h>

#include "os/environment.h"

namespace dim::os {

const char* environment(const char* name) { return ::getenv(name); }

void set_environment_default(const char* name, const std::string& value) {
  // _putenv_s sets the process's environment too, where the libraries beneath read it.
  if (::getenv(name) == nullptr) ::_putenv_s(name, value.c_str());
}

}  // namespace dim::os
