/*
 * Passes key events through the hook into the type-ahead buffer, which read_key empties one stroke
 * at a time.
 */
#include "machine/machine.h"

namespace dim {

std::string_view wait_name(WaitFor w) {
  switch (w) {
    case WaitFor::Entry: return "entry";
    case WaitFor::Pause: return "pause";
    case WaitFor::Music: return "music";
    case WaitFor::Paused: return "paused";
    case WaitFor::Key: return "key";
  }
  return "?";
}

void Machine::deliver(const KeyStroke& k) {
  // Counted before the hook and the buffer, so a swallowed or dropped key still moves the count.
  if (k.down) ++key_presses_;
  const bool pass = hook_ ? hook_(k) : true;
  if (!pass || !is_storable(k)) return;
  if (!type_ahead_.push(k)) bell();  // buffer full: the key is dropped
}

std::optional<KeyStroke> Machine::read_key() { return type_ahead_.pop(); }

}  // namespace dim
