// The folders a system keeps for each user by its own rules, where it has them (Windows); on
// POSIX systems the program follows the XDG base directory rules instead.
#pragma once

#include <optional>
#include <string>

namespace dim::os {

struct UserFolders {
  std::string application_data;  // settings and what the program remembers
  std::string pictures;
};

// nullopt where the system has no such folders, or cannot name them.
std::optional<UserFolders> user_folders();

}  // namespace dim::os
