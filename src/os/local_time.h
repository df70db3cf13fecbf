// The local time of day, in the user's time zone.
#pragma once

#include <ctime>

namespace dim::os {

// `when` as a local date and time; safe to call from any thread.
std::tm local_time(std::time_t when);

}  // namespace dim::os
