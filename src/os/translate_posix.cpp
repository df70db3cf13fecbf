#include "os/translate.h"

#if DIM_MESSAGE_CATALOGUE
#include <libintl.h>

#include <clocale>
#endif

namespace dim::os {

#if DIM_MESSAGE_CATALOGUE

namespace {
constexpr char kDomain[] = "dimmelborg";
}

void use_message_catalogue(const std::string& folder) {
  // The character set too: the catalogue is UTF-8, and gettext converts it into the locale's.
  std::setlocale(LC_MESSAGES, "");
  std::setlocale(LC_CTYPE, "");
  bindtextdomain(kDomain, folder.c_str());
}

const char* translate(const char* english) {
  // The empty text would give the catalogue's header.
  if (english == nullptr || *english == '\0') return english;
  return dgettext(kDomain, english);
}

#else  // a build without the system's catalogues (the page) speaks English

void use_message_catalogue(const std::string&) {}

const char* translate(const char* english) { return english; }

#endif

}  // namespace dim::os
