/*
 * Converts a moment to local time with the reentrant localtime_r, and takes the UTC offset from
 * that result's own tm_gmtoff.
 */
#include "link/platform/LocalTime.h"

namespace naru::platform {

bool LocalTimeOf(std::time_t seconds, std::tm& local, long& utcOffsetSeconds) {
  if (::localtime_r(&seconds, &local) == nullptr) return false;
  utcOffsetSeconds = local.tm_gmtoff;
  return true;
}

}  // namespace naru::platform
