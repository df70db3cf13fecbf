/*
 * localtime_r fills the caller's own tm, not storage shared between threads.
 */
#include "os/local_time.h"

#include <time.h>

namespace dim::os {

std::tm local_time(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  return local;
}

}  // namespace dim::os
