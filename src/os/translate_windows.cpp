// The Windows program carries its catalogues inside itself (built from po/) and reads them
// itself: there is no gettext in the system to ask.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "os/built_in_catalogues.h"
#include "os/character_set.h"
#include "os/environment.h"
#include "os/message_catalogue_file.h"
#include "os/message_language.h"
#include "os/translate.h"
#include "os/wide_text_windows.h"

namespace dim::os {

namespace {

// Chosen once, before any other thread starts; read only after that.
std::optional<MessageCatalogueFile> catalogue;

// The language the user chose for Windows itself, named as a locale is ("sv_SE").
std::string user_interface_language() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  const LCID lcid = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  if (LCIDToLocaleName(lcid, name, LOCALE_NAME_MAX_LENGTH, 0) == 0) return "en_US";
  std::string locale = to_utf8(name);
  for (char& c : locale)
    if (c == '-') c = '_';
  return locale;
}

}  // namespace

// The folder is the POSIX form's: here the catalogues are inside the program.
void use_message_catalogue(const std::string&) {
  write_standard_text_as_characters();
  std::vector<std::string_view> languages;
  for (const BuiltInCatalogue& c : built_in_catalogues()) languages.push_back(c.language);
  const std::string language = message_language(environment, user_interface_language(), languages);
  for (const BuiltInCatalogue& c : built_in_catalogues())
    if (c.language == language) catalogue = MessageCatalogueFile::read(c.bytes);
}

const char* translate(const char* english) {
  if (english == nullptr || *english == '\0' || !catalogue) return english;
  const char* translated = catalogue->find(english);
  return translated != nullptr ? translated : english;
}

}  // namespace dim::os
