#include <windows.h>

#include <stdexcept>

#include "os/wakeup.h"

namespace dim::os {

namespace {

HANDLE event_of(WaitHandle handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

Wakeup::Wakeup(std::function<void()> also) : also_(std::move(also)) {
  // Manual reset: it stays signalled for every wait until take() empties it, as a pipe with a
  // byte in it stays readable.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!event) throw std::runtime_error("cannot make an event");
  watched_ = signalled_ = reinterpret_cast<WaitHandle>(event);
}

Wakeup::~Wakeup() { CloseHandle(event_of(watched_)); }

void Wakeup::wake() {
  if (pending_.exchange(true)) return;  // already on its way
  if (also_) also_();
  nudge();
}

void Wakeup::nudge() const noexcept { SetEvent(event_of(signalled_)); }

bool Wakeup::take() {
  ResetEvent(event_of(watched_));
  return pending_.exchange(false);
}

}  // namespace dim::os
