/*
 * Asks the C library for the codeset of a temporary locale built from the environment, and judges
 * by the variables' text only when that locale cannot be created.
 */
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

#include "os/character_set.h"

namespace dim::os {

namespace {

// A locale that is named but not installed here still says what the terminal shows by its name
// (sv_SE.UTF-8).
CharacterSet by_name() {
  // The first variable that is set and not empty decides alone: LC_ALL=C gives Ascii even beside
  // LANG=sv_SE.UTF-8.
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    std::string name(value);
    // tolower is undefined for negative values, hence the unsigned char.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos)
      return CharacterSet::Utf8;
    return CharacterSet::Ascii;
  }
  return CharacterSet::Ascii;
}

}  // namespace

CharacterSet locale_character_set() {
  locale_t user = newlocale(LC_CTYPE_MASK, "", nullptr);
  if (user == nullptr) return by_name();
  const std::string_view codeset = nl_langinfo_l(CODESET, user);
  CharacterSet set = CharacterSet::Ascii;
  if (codeset == "UTF-8") set = CharacterSet::Utf8;
  else if (codeset == "ISO-8859-1") set = CharacterSet::Latin1;
  else if (codeset == "ISO-8859-15") set = CharacterSet::Latin9;
  // Freed only after the comparisons, since codeset views text that may belong to the locale.
  freelocale(user);
  return set;
}

void write_standard_text_as_characters() {}

}  // namespace dim::os
