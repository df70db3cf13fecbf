// Windows's words for its errors, in UTF-8 whatever the language of Windows (the messages test
// runs this under a Swedish Wine as well).
#include "os/system_error_windows.h"

#include "os/error_words.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace dim::os {
namespace {

bool is_utf8(const std::string& text) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                             static_cast<int>(text.size()), nullptr, 0) > 0;
}

TEST(WindowsError, ItsWordsAreWholeUtf8) {
  for (const long code : {ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_DISK_FULL,
                          ERROR_WRITE_PROTECT, ERROR_INVALID_HANDLE}) {
    const std::string words = windows_error(static_cast<unsigned long>(code)).message();
    EXPECT_TRUE(is_utf8(words)) << code << ": " << words;
    EXPECT_FALSE(words.empty()) << code;
    EXPECT_NE(words.back(), '\n') << code;  // a message goes on after it
    EXPECT_NE(words.back(), '.') << code;
  }
}

TEST(WindowsError, TheLibrarysErrorsGetTheSameWords) {
  const std::error_code library(ERROR_ACCESS_DENIED, std::system_category());
  EXPECT_EQ(in_own_words(library).message(), windows_error(ERROR_ACCESS_DENIED).message());
  EXPECT_EQ(in_own_words(library), std::errc::permission_denied);
  const std::error_code portable = std::make_error_code(std::errc::file_exists);
  EXPECT_EQ(in_own_words(portable), portable);
}

TEST(WindowsError, ComparesWithThePortableKinds) {
  EXPECT_EQ(windows_error(ERROR_ACCESS_DENIED), std::errc::permission_denied);
  EXPECT_EQ(windows_error(ERROR_DISK_FULL), std::errc::no_space_on_device);
  EXPECT_NE(windows_error(ERROR_DISK_FULL), std::errc::permission_denied);
}

}  // namespace
}  // namespace dim::os
