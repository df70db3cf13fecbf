/*
 * Shortens text for messages by counting UTF-8 lead bytes; text of exactly `longest` characters
 * comes back whole, without an ellipsis.
 */
#include "machine/message_text.h"

namespace dim {

std::string cut_for_message(std::string_view text, std::size_t longest) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // within a sequence
    if (characters++ == longest) return std::string(text.substr(0, i)) + "\xE2\x80\xA6";
  }
  return std::string(text);
}

}  // namespace dim
