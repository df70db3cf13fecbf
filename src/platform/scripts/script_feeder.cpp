/*
 * Keeps a queue of keys and merged waits, filled from a list at once or pulled from a stream as
 * needed, and works out when each key happens. Both key_for_wait() and due() take keys off the
 * front and set last_moment_, the tick from which the next wait counts. The queue and the stream
 * are mutable because the const queries may also pull.
 */
#include "platform/scripts/script_feeder.h"

#include <cstdint>
#include <utility>

namespace dim {

ScriptFeeder::ScriptFeeder(const std::vector<ScriptItem>& items) {
  for (const ScriptItem& item : items) append(item);
}

ScriptFeeder::ScriptFeeder(std::shared_ptr<ScriptStream> stream, os::WaitHandle wake_fd)
    : stream_(std::move(stream)), wake_fd_(wake_fd) {}

void ScriptFeeder::append(const ScriptItem& item) const {
  if (item.kind == ScriptItem::Kind::Press) {
    items_.push_back({item.kind, item.stroke, 0});
    return;
  }
  const std::uint64_t ticks = wait_ticks(item.seconds);
  // Joins a wait to the one before it, so the queue never holds two waits side by side. Each wait
  // is rounded to ticks before it is added.
  if (items_.empty() || items_.back().kind != ScriptItem::Kind::Wait) {
    items_.push_back({item.kind, {}, ticks});
    return;
  }
  std::uint64_t& sum = items_.back().ticks;
  sum = sum > UINT64_MAX - ticks ? UINT64_MAX : sum + ticks;
}

void ScriptFeeder::fill(std::size_t n, bool block) const {
  while (stream_ && items_.size() < n) {
    const bool more = stream_->pull(pulled_, block, wake_fd_);
    const bool came = !pulled_.empty();  // a wait that joins the one before is here too
    for (const ScriptItem& item : pulled_) append(item);
    pulled_.clear();
    if (!more) {
      // From here on a null stream_ means the whole script is at hand, which empty(), exhausted()
      // and wait_for_more() rely on.
      stream_.reset();  // all of it is here now
      return;
    }
    // A blocking pull that brought only a wait merged into the last item leaves the size as it
    // was, so the loop pulls again. A blocking pull that brought nothing was woken and must
    // return.
    if (!block || !came) return;  // nothing more yet, or woken
  }
}

bool ScriptFeeder::wait_for_more() {
  if (!stream_) return false;
  const std::size_t before = items_.size();
  fill(before + 1, true);
  // Still true after a wake that brought no item, because the stream may yet give more.
  return items_.size() > before || stream_;
}

std::optional<std::pair<std::uint64_t, std::size_t>> ScriptFeeder::waits_before_press() const {
  std::uint64_t ticks = 0;
  for (std::size_t i = 0;; ++i) {
    // A wait is followed by its key: wait for it to arrive.
    if (i >= items_.size()) fill(i + 1, true);
    if (i >= items_.size()) return std::nullopt;  // waits at the end lead to nothing
    if (items_[i].kind == ScriptItem::Kind::Press) return std::pair{ticks, i};
    ticks += items_[i].ticks;
  }
}

std::optional<KeyStroke> ScriptFeeder::key_for_wait(std::uint64_t now) {
  fill(1, true);
  // An empty queue with the stream still open after a blocking fill means the wait was woken, not
  // that the script ended.
  key_cut_short_ = items_.empty() && stream_;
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

// Moments add up from the previous key's moment, not from `now`, so a late call causes no drift.
// With last_moment_ 100 and the items wait 50, key, wait 30, key, due(200) gives both keys, at 150
// and 180, and leaves last_moment_ at 180.
std::vector<KeyStroke> ScriptFeeder::due(std::uint64_t now) {
  std::vector<KeyStroke> keys;
  for (;;) {
    const auto moment = next_due();
    if (!moment || *moment > now) break;
    // next_due() has just found this press, so it is already queued and this call neither blocks
    // nor comes back empty.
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

// Waits with no key after them do not count as something left, but an open stream does, since a
// key may still arrive.
bool ScriptFeeder::exhausted() const {
  fill(1, false);
  for (const Item& item : items_)
    if (item.kind == ScriptItem::Kind::Press) return false;
  return !stream_;
}

}  // namespace dim
