/*
 * Asks the shell for the roaming data and pictures folders and gives both in UTF-8, or nothing at
 * all if either is missing.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <knownfolders.h>
#include <shlobj.h>

#include "os/user_folders.h"
#include "os/wide_text_windows.h"

namespace dim::os {

namespace {

std::optional<std::string> known_folder(REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  std::optional<std::string> folder;
  if (SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK && path && path[0])
    folder = to_utf8(path);
  // The buffer is to be freed whether the call succeeded or not; a null pointer does no harm.
  CoTaskMemFree(path);
  return folder;
}

}  // namespace

std::optional<UserFolders> user_folders() {
  const auto data = known_folder(FOLDERID_RoamingAppData);
  const auto pictures = known_folder(FOLDERID_Pictures);
  if (!data || !pictures) return std::nullopt;
  return UserFolders{*data, *pictures};
}

}  // namespace dim::os
