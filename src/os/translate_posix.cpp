#include "os/translate.h"

#if DIM_MESSAGE_CATALOGUE
#include <langinfo.h>
#include <libintl.h>

#include <clocale>
#include <string>
#endif

namespace dim::os {

#if DIM_MESSAGE_CATALOGUE

namespace {
constexpr char kDomain[] = "dimmelborg";
}

void use_message_catalogue(const std::string& folder) {
  std::setlocale(LC_MESSAGES, "");
  bindtextdomain(kDomain, folder.c_str());
  // The catalogue is UTF-8; gettext converts it into the character set of the user's locale.
  // That is only looked up: the process goes on in the "C" character type that the libraries
  // below it (the window's among them) have always run in.
  if (std::setlocale(LC_CTYPE, "") == nullptr) return;
  const std::string codeset = nl_langinfo(CODESET);
  std::setlocale(LC_CTYPE, "C");
  bind_textdomain_codeset(kDomain, codeset.c_str());
  bind_textdomain_codeset("libc", codeset.c_str());  // the system's error texts in the messages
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
