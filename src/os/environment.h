// The process's environment.
#pragma once

#include <string>

namespace dim::os {

// The value of the variable `name`; nullptr when it is not set. Valid until the environment
// is changed.
const char* environment(const char* name);

// Sets `name` to `value` unless it is set already (then what the user chose stays).
void set_environment_default(const char* name, const std::string& value);

}  // namespace dim::os
