// Fuzzes the settings file's reader: any text is read as settings with their values in range,
// or refused with one SettingsError line that names the file and the line and never repeats
// more than a bounded part of the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const dim::Settings s = dim::parse_settings(text, "f.conf");
    if (s.scale && (*s.scale < 1 || *s.scale > 16)) std::abort();
    if (s.volume && (*s.volume < 0 || *s.volume > 100)) std::abort();
    if (s.printer && s.printer->empty()) std::abort();
  } catch (const dim::SettingsError& e) {
    const std::string_view what = e.what();
    // A name and a value of at most 60 characters each (of up to 4 bytes), and the words.
    if (what.substr(0, 7) != "f.conf:" || what.size() > 2 * 60 * 4 + 200) std::abort();
    if (what.find('\n') != std::string_view::npos) std::abort();
  }
  return 0;
}
