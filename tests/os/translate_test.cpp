// Filling in a message's values, which a translation may put in another order.
#include "os/translate.h"

#include <gtest/gtest.h>

#include <string>

namespace dim {
namespace {

TEST(FillIn, PutsEachValueWhereItsNumberStands) {
  struct Case {
    const char* pattern;
    std::string want;
  };
  // clang-format off
  const Case cases[] = {
      {"{1}: wants {2}, not '{3}'", "--scale: wants N, not 'two'"},
      {"'{3}' for {1}: {2}",        "'two' for --scale: N"},  // another order
      {"{1} {1}",                   "--scale --scale"},
      {"{4} and {0} stay",          "{4} and {0} stay"},       // no such value
      {"unclosed \"{\" at {2}",     "unclosed \"{\" at N"},    // a brace that is not a number
      {"{x} {} {12345} {",          "{x} {} {12345} {"},
      {"",                          ""},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(fill_in(c.pattern, {"--scale", "N", "two"}), c.want) << c.pattern;
}

TEST(FillIn, AValueIsNotReadAsAPattern) {
  EXPECT_EQ(fill_in("{1} and {2}", {"{2}", "x"}), "{2} and x");
}

TEST(Translate, WithoutACatalogueTheMessageIsItself) {
  const char* english = "a message no catalogue has";
  EXPECT_EQ(tr(english), english);
  EXPECT_EQ(std::string(tr("")), "");  // not the catalogue's header
}

}  // namespace
}  // namespace dim
