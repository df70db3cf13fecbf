// The session's end reaches a process here as SIGHUP or SIGTERM, which the signals take.
#include "os/session_end.h"

namespace dim::os {

struct SessionEndWatch::State {};

// Taken by value as the form that keeps it takes it.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
SessionEndWatch::SessionEndWatch(std::function<void()> /*unused*/) {}
SessionEndWatch::~SessionEndWatch() = default;

}  // namespace dim::os
