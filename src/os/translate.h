// The program's own messages in the user's language, from the system's message catalogue.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace dim::os {

// Takes the user's language for messages and the character set to write them in from the
// environment, and the catalogue from `folder`/LANG/LC_MESSAGES/dimmelborg.mo. Everything else
// stays in the "C" locale (numbers in the trace, the character type the libraries see). Once,
// before any other thread starts.
void use_message_catalogue(const std::string& folder);

// `english` in the user's language; itself where the catalogue has no translation.
const char* translate(const char* english);

}  // namespace dim::os

namespace dim {

// A message of the program, translated where it is made.
inline const char* tr(const char* english) { return os::translate(english); }

// Marks a message in a table for the catalogue; tr() translates it where it is used.
constexpr const char* tr_later(const char* english) { return english; }

// The same with {1}, {2}, ... filled in from `values`, so that a translation may put them in
// another order. A number without a value stays as written.
std::string tr(const char* english, std::initializer_list<std::string_view> values);

// {1}, {2}, ... of `pattern` filled in from `values`.
std::string fill_in(std::string_view pattern, std::initializer_list<std::string_view> values);

}  // namespace dim
