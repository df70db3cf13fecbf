// Fuzzes the lines form's decoder of the keys it reads: the first byte says where the rest is
// cut in two. The keys must be the same whether the input comes whole or in two reads, as a
// pipe may cut it anywhere, and each is a key going down, as press_strokes types it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/text/pipe_keys.h"

namespace {

std::vector<dim::KeyStroke> decoded(std::string_view text, std::size_t cut) {
  dim::PipeKeyDecoder decoder;
  std::vector<dim::KeyStroke> keys = decoder.feed(text.substr(0, cut));
  for (const auto& k : decoder.feed(text.substr(cut))) keys.push_back(k);
  for (const auto& k : decoder.finish()) keys.push_back(k);
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t cut = text.empty() ? 0 : data[0] % (text.size() + 1);
  const std::vector<dim::KeyStroke> whole = decoded(text, text.size());
  if (decoded(text, cut) != whole) std::abort();
  for (const dim::KeyStroke& k : whole) {
    if (k.key == dim::Key::None || !k.down) std::abort();
    // A character key carries its code page 437 character (none of Ctrl or Alt).
    if (k.key == dim::Key::Char && !k.mods.ctrl && !k.mods.alt && k.code != k.base &&
        !(k.base >= 'a' && k.base <= 'z' && k.code == k.base - 'a' + 'A'))
      std::abort();
  }
  return 0;
}
