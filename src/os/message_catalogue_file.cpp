#include "os/message_catalogue_file.h"

#include <cstdint>
#include <cstring>

namespace dim::os {

namespace {

constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::uint32_t kMagicSwapped = 0xde120495;

std::uint32_t byte_swapped(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}

// The file's words, in the byte order its writer used (the magic number tells which).
class Words {
 public:
  Words(std::string_view bytes, bool swapped) : bytes_(bytes), swapped_(swapped) {}

  std::optional<std::uint32_t> at(std::uint64_t offset) const {
    if (offset > bytes_.size() || bytes_.size() - offset < 4) return std::nullopt;
    std::uint32_t v;
    std::memcpy(&v, bytes_.data() + offset, 4);
    return swapped_ ? byte_swapped(v) : v;
  }

  // Entry `i` of the table of (length, offset) pairs at `table`: the string without its NUL,
  // which must follow it inside the bytes.
  std::optional<std::string_view> string(std::uint32_t table, std::uint32_t i) const {
    const std::uint64_t entry = std::uint64_t{table} + std::uint64_t{i} * 8;
    const auto length = at(entry);
    const auto offset = at(entry + 4);
    if (!length || !offset) return std::nullopt;
    if (*offset > bytes_.size() || bytes_.size() - *offset <= *length) return std::nullopt;
    if (bytes_[*offset + *length] != '\0') return std::nullopt;
    return bytes_.substr(*offset, *length);
  }

 private:
  std::string_view bytes_;
  bool swapped_;
};

}  // namespace

std::optional<MessageCatalogueFile> MessageCatalogueFile::read(std::string_view bytes) {
  const auto magic = Words(bytes, false).at(0);
  if (!magic || (*magic != kMagic && *magic != kMagicSwapped)) return std::nullopt;
  const Words words(bytes, *magic == kMagicSwapped);
  const auto revision = words.at(4);
  const auto count = words.at(8);
  const auto originals = words.at(12);
  const auto translations = words.at(16);
  // Major revisions other than 0 are a format this reader does not know.
  if (!revision || (*revision >> 16) != 0 || !count || !originals || !translations)
    return std::nullopt;
  if (*count > bytes.size() / 16) return std::nullopt;  // no room for its two tables

  MessageCatalogueFile file;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const auto english = words.string(*originals, i);
    const auto translated = words.string(*translations, i);
    if (!english || !translated) return std::nullopt;
    // A plural's forms and a context's message hold a NUL or an EOT inside; the program asks
    // for neither, and the header is the translation of the empty text.
    const bool plain = !english->empty() && english->find('\0') == std::string_view::npos &&
                       english->find('\x04') == std::string_view::npos;
    if (plain && !translated->empty()) file.translations_.emplace(*english, translated->data());
  }
  return file;
}

const char* MessageCatalogueFile::find(std::string_view english) const {
  const auto it = translations_.find(english);
  return it == translations_.end() ? nullptr : it->second;
}

}  // namespace dim::os
