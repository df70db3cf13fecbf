#include "platform/parts/script_feeder.h"

#include <utility>

namespace dim {

// ---- Timing ------------------------------------------------------------------------------------

ScriptFeeder::ScriptFeeder(std::vector<ScriptItem> items) : items_(std::move(items)) {}

namespace {

// From `i`, the waits in a row and the press after them: the ticks they add and the press's index
// (items.size() when the script ends in waits).
std::pair<std::uint64_t, std::size_t> waits_before_press(const std::vector<ScriptItem>& items,
                                                         std::size_t i) {
  std::uint64_t ticks = 0;
  while (i < items.size() && items[i].kind == ScriptItem::Kind::Wait) {
    ticks += wait_ticks(items[i].seconds);
    ++i;
  }
  return {ticks, i};
}

}  // namespace

std::optional<KeyStroke> ScriptFeeder::key_for_wait(std::uint64_t now) {
  if (next_ >= items_.size() || items_[next_].kind != ScriptItem::Kind::Press) return std::nullopt;
  last_moment_ = now;
  return items_[next_++].stroke;
}

std::optional<std::uint64_t> ScriptFeeder::next_due() const {
  if (next_ >= items_.size() || items_[next_].kind != ScriptItem::Kind::Wait) return std::nullopt;
  const auto [ticks, press] = waits_before_press(items_, next_);
  if (press >= items_.size()) return std::nullopt;  // waits at the end lead to nothing
  return last_moment_ + ticks;
}

std::vector<KeyStroke> ScriptFeeder::due(std::uint64_t now) {
  std::vector<KeyStroke> keys;
  for (;;) {
    const auto moment = next_due();
    if (!moment || *moment > now) break;
    next_ = waits_before_press(items_, next_).second;
    last_moment_ = *moment;
    keys.push_back(items_[next_++].stroke);
  }
  return keys;
}

bool ScriptFeeder::next_is_untimed_key() const {
  return next_ < items_.size() && items_[next_].kind == ScriptItem::Kind::Press;
}

bool ScriptFeeder::exhausted() const {
  for (std::size_t i = next_; i < items_.size(); ++i)
    if (items_[i].kind == ScriptItem::Kind::Press) return false;
  return true;
}

}  // namespace dim
