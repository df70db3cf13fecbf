// The console is written in UTF-16 from the program's UTF-8, and a file or a pipe gets the UTF-8
// itself: every character can be shown. The program's own writes go through standard_streams;
// the C++ library's standard streams are given the same way here.
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>

#include "os/character_set.h"
#include "os/standard_streams.h"

namespace dim::os {

CharacterSet locale_character_set() { return CharacterSet::Utf8; }

namespace {

// How many bytes at the end of `text` begin a UTF-8 character that is not whole yet.
std::size_t unfinished_character(const std::string& text) {
  const std::size_t n = text.size();
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto c = static_cast<unsigned char>(text[n - back]);
    if ((c & 0xc0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

// An unbuffered stream onto a console: each write reaches it at once, as characters. A
// character that the writer gives in two parts waits for its rest. Locked, as the C library's
// standard streams are, since any thread may write a message.
class ConsoleText : public std::streambuf {
 public:
  explicit ConsoleText(StandardStream stream) : stream_(stream) {}

 protected:
  std::streamsize xsputn(const char* text, std::streamsize n) override {
    const std::lock_guard lock(mutex_);
    pending_.append(text, static_cast<std::size_t>(n));
    return write_whole_characters() ? n : 0;
  }

  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
  }

 private:
  bool write_whole_characters() {
    const std::size_t whole = pending_.size() - unfinished_character(pending_);
    if (whole == 0) return true;
    const bool ok = write_all(stream_, std::string_view(pending_).substr(0, whole));
    pending_.erase(0, whole);
    return ok;
  }

  StandardStream stream_;
  std::mutex mutex_;
  std::string pending_;
};

void give_console(std::ostream& stream, StandardStream which) {
  if (!is_terminal(which)) return;
  // Never destroyed: the library flushes its streams after every other static object is gone.
  stream.rdbuf(new ConsoleText(which));
}

}  // namespace

void write_standard_text_as_characters() {
  give_console(std::cout, StandardStream::Output);
  give_console(std::cerr, StandardStream::Error);
  give_console(std::clog, StandardStream::Error);
}

}  // namespace dim::os
