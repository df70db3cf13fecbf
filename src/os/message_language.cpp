/*
 * Settles the locale from the first variable with a value, then walks LANGUAGE or that locale as a
 * colon-separated list. "C" or "POSIX" ends either stage with English. The name returned is a
 * copy, independent of the views it was chosen from.
 */
#include "os/message_language.h"

namespace dim::os {

namespace {

bool is_c_locale(std::string_view name) { return name == "C" || name == "POSIX"; }

// A catalogue "sv" serves sv, sv_SE, sv_FI.UTF-8 and sv@euro: the name with its territory,
// character set or modifier left out, as gettext tries them.
bool serves(std::string_view catalogue, std::string_view entry) {
  if (!entry.starts_with(catalogue)) return false;
  if (entry.size() == catalogue.size()) return true;
  // The character after the prefix decides: "sv" serves "sv_SE" but not "svx".
  const char next = entry[catalogue.size()];
  return next == '_' || next == '.' || next == '@';
}

}  // namespace

std::string message_language(const std::function<const char*(const char*)>& variable,
                             std::string_view user_language,
                             std::span<const std::string_view> catalogues) {
  const auto set = [&](const char* name) -> std::string_view {
    const char* value = variable(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
  };
  std::string_view locale = user_language;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (!set(name).empty()) {
      locale = set(name);
      break;
    }
  }
  // Tested before LANGUAGE is read, so LANG=C gives English even with LANGUAGE=sv.
  if (is_c_locale(locale)) return {};
  std::string_view list = set("LANGUAGE").empty() ? locale : set("LANGUAGE");
  while (!list.empty()) {
    const std::size_t colon = list.find(':');
    const std::string_view entry = list.substr(0, colon);
    // From "de:sv" the entry is "de" and "sv" is left; the last entry leaves an empty list, which
    // ends the loop.
    list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    if (is_c_locale(entry)) return {};
    for (const std::string_view catalogue : catalogues)
      if (!entry.empty() && serves(catalogue, entry)) return std::string(catalogue);
  }
  return {};
}

}  // namespace dim::os
