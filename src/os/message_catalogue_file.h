// A compiled message catalogue, in gettext's documented .mo format, read from its bytes: the
// Windows program carries its catalogues inside itself and looks its messages up here.
#pragma once

#include <optional>
#include <string_view>
#include <unordered_map>

namespace dim::os {

class MessageCatalogueFile {
 public:
  // The catalogue in `bytes`, which must outlive it; nullopt when they are not a whole and
  // well-formed catalogue (every string inside the bytes and ended by its NUL).
  static std::optional<MessageCatalogueFile> read(std::string_view bytes);

  // The translation of `english`, NUL-ended inside the bytes; nullptr where there is none (the
  // catalogue's header, a message with a plural or a context, an empty translation).
  const char* find(std::string_view english) const;

  std::size_t size() const { return translations_.size(); }

 private:
  std::unordered_map<std::string_view, const char*> translations_;
};

}  // namespace dim::os
