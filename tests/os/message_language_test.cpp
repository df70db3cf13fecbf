// The language of the program's messages where the system's C library does not choose it: the
// same choices as gettext's for the same environment.
#include "os/message_language.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace dim::os {
namespace {

TEST(MessageLanguage, ChoosesAsGettextDoes) {
  struct Case {
    const char* environment;  // NAME=value ..., as the messages test sets them
    const char* user_language;
    const char* want;
  };
  // clang-format off
  const Case cases[] = {
      {"LANG=sv_SE.UTF-8",                      "en_US", "sv"},
      {"LC_ALL=sv_SE.UTF-8",                    "en_US", "sv"},
      {"LANG=C.UTF-8 LC_MESSAGES=sv_SE.UTF-8",  "en_US", "sv"},
      {"LANGUAGE=sv LANG=sv_SE.UTF-8",          "en_US", "sv"},
      {"LANGUAGE=sv LANG=C.UTF-8",              "en_US", "sv"},
      {"LANGUAGE=sv:en LANG=C.UTF-8",           "en_US", "sv"},
      {"LANGUAGE=en:sv LANG=C.UTF-8",           "en_US", "sv"},  // no English catalogue
      {"LANG=sv_FI@euro",                       "en_US", "sv"},
      {"LANG=sv",                               "en_US", "sv"},
      {"LANG=C",                                "sv_SE", ""},
      {"LANG=POSIX",                            "sv_SE", ""},
      {"LANG=C.UTF-8",                          "sv_SE", ""},
      {"LANGUAGE=sv LANG=C",                    "en_US", ""},    // "C" outweighs LANGUAGE
      {"LANGUAGE=en LANG=sv_SE.UTF-8",          "en_US", ""},
      {"LANGUAGE=C:sv LANG=sv_SE.UTF-8",        "en_US", ""},
      {"LANG=sv_SE.UTF-8 LC_ALL=C",             "en_US", ""},
      {"LC_ALL=sv_SE.UTF-8 LANG=C",             "en_US", "sv"},
      {"LANG=svx_SE",                           "en_US", ""},
      {"LANG=en_GB.UTF-8",                      "sv_SE", ""},
      // Nothing set, or set empty: the user's own language on the system.
      {"",                                      "sv_SE", "sv"},
      {"",                                      "sv_FI", "sv"},
      {"LANG= LC_ALL=",                         "sv_SE", "sv"},
      {"",                                      "en_US", ""},
      {"",                                      "nb_NO", ""},
      {"LANGUAGE=sv",                           "en_US", "sv"},
      {"LANGUAGE=en",                           "sv_SE", ""},
  };
  // clang-format on
  const std::string_view catalogues[] = {"sv"};
  for (const Case& c : cases) {
    std::map<std::string, std::string> variables;
    std::istringstream words(c.environment);
    for (std::string word; words >> word;)
      variables[word.substr(0, word.find('='))] = word.substr(word.find('=') + 1);
    const auto variable = [&](const char* name) -> const char* {
      const auto it = variables.find(name);
      return it == variables.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(message_language(variable, c.user_language, catalogues), c.want)
        << c.environment << " / " << c.user_language;
  }
}

}  // namespace
}  // namespace dim::os
