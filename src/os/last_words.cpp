/*
 * Keeps one process-wide action in an atomic pointer; saying it also takes it out, so one setting
 * runs at most once.
 */
#include "os/last_words.h"

#include <atomic>

namespace dim::os {

namespace {

std::atomic<LastWords> g_last_words{nullptr};

}  // namespace

void set_last_words(LastWords action) noexcept { g_last_words = action; }

void say_last_words() noexcept {
  if (const LastWords action = g_last_words.exchange(nullptr)) action();
}

}  // namespace dim::os
