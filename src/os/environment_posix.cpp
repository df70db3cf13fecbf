/*
 * Reads variables with getenv; setenv's overwrite argument of 0 keeps existing values.
 */
#include "os/environment.h"

#include <stdlib.h>

namespace dim::os {

const char* environment(const char* name) { return ::getenv(name); }

void set_environment_default(const char* name, const std::string& value) {
  ::setenv(name, value.c_str(), 0);
}

}  // namespace dim::os
