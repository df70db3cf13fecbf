/*
 * Always answers nullopt: there are no such folders to name here.
 */
#include "os/user_folders.h"

namespace dim::os {

std::optional<UserFolders> user_folders() { return std::nullopt; }

}  // namespace dim::os
