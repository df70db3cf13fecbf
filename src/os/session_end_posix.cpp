// The session's end reaches a process here as SIGHUP or SIGTERM, which the signals take.
#include "os/session_end.h"

namespace dim::os {

struct SessionEndWatch::State {};

SessionEndWatch::SessionEndWatch(std::function<void()>) {}
SessionEndWatch::~SessionEndWatch() = default;

}  // namespace dim::os
