#include "platform/scripts/script_feeder.h"

#include <utility>

namespace dim {

ScriptFeeder::ScriptFeeder(std::vector<ScriptItem> items) : items_(items.begin(), items.end()) {}

ScriptFeeder::ScriptFeeder(std::shared_ptr<ScriptStream> stream, os::WaitHandle wake_fd)
    : stream_(std::move(stream)), wake_fd_(wake_fd) {}

void ScriptFeeder::fill(std::size_t n, bool block) const {
  while (stream_ && items_.size() < n) {
    const std::size_t before = items_.size();
    if (!stream_->pull(items_, block, wake_fd_)) {
      stream_.reset();  // all of it is here now
      return;
    }
    if (!block || items_.size() == before) return;  // nothing more yet, or woken
  }
}

bool ScriptFeeder::wait_for_more() {
  if (!stream_) return false;
  const std::size_t before = items_.size();
  fill(before + 1, true);
  return items_.size() > before || stream_;
}

std::optional<std::pair<std::uint64_t, std::size_t>> ScriptFeeder::waits_before_press() const {
  std::uint64_t ticks = 0;
  for (std::size_t i = 0;; ++i) {
    // A wait is followed by its key: wait for it to arrive.
    if (i >= items_.size()) fill(i + 1, true);
    if (i >= items_.size()) return std::nullopt;  // waits at the end lead to nothing
    if (items_[i].kind == ScriptItem::Kind::Press) return std::pair{ticks, i};
    ticks += wait_ticks(items_[i].seconds);
  }
}

std::optional<KeyStroke> ScriptFeeder::key_for_wait(std::uint64_t now) {
  fill(1, true);
  if (items_.empty() || items_.front().kind != ScriptItem::Kind::Press) return std::nullopt;
  last_moment_ = now;
  const KeyStroke k = items_.front().stroke;
  items_.pop_front();
  return k;
}

std::optional<std::uint64_t> ScriptFeeder::next_due() const {
  fill(1, false);
  if (items_.empty() || items_.front().kind != ScriptItem::Kind::Wait) return std::nullopt;
  const auto run = waits_before_press();
  if (!run) return std::nullopt;
  return last_moment_ + run->first;
}

std::vector<KeyStroke> ScriptFeeder::due(std::uint64_t now) {
  std::vector<KeyStroke> keys;
  for (;;) {
    const auto moment = next_due();
    if (!moment || *moment > now) break;
    const std::size_t press = waits_before_press()->second;
    items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(press));
    last_moment_ = *moment;
    keys.push_back(items_.front().stroke);
    items_.pop_front();
  }
  return keys;
}

bool ScriptFeeder::next_is_untimed_key() const {
  fill(1, false);
  return !items_.empty() && items_.front().kind == ScriptItem::Kind::Press;
}

bool ScriptFeeder::exhausted() const {
  fill(1, false);
  for (const ScriptItem& item : items_)
    if (item.kind == ScriptItem::Kind::Press) return false;
  return !stream_;
}

}  // namespace dim
