// The type-ahead buffer: the keys typed and not yet read, oldest first.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "machine/keys.h"

namespace dim {

class TypeAhead {
 public:
  static constexpr std::size_t kCapacity = 16;

  // False when the buffer is full: the key is dropped (the machine sounds the bell).
  bool push(const KeyStroke& k) {
    if (count_ == kCapacity) return false;
    keys_[(head_ + count_) % kCapacity] = k;
    ++count_;
    return true;
  }
  std::optional<KeyStroke> pop() {
    if (count_ == 0) return std::nullopt;
    const KeyStroke k = keys_[head_];
    head_ = (head_ + 1) % kCapacity;
    --count_;
    return k;
  }
  void clear() { head_ = count_ = 0; }
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }

 private:
  std::array<KeyStroke, kCapacity> keys_{};
  std::size_t head_ = 0, count_ = 0;
};

}  // namespace dim
