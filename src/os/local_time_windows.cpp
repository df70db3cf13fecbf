/*
 * localtime_s takes the result first here, and fills a tm of the caller's own.
 */
#include <time.h>

#include "os/local_time.h"

namespace dim::os {

std::tm local_time(std::time_t when) {
  std::tm local{};
  ::localtime_s(&local, &when);
  return local;
}

}  // namespace dim::os
