// Windows' struct tm has no UTC offset: the local fields read back as UTC give it.
#include <time.h>

#include "link/platform/LocalTime.h"

namespace naru::platform {

bool LocalTimeOf(std::time_t seconds, std::tm& local, long& utcOffsetSeconds) {
  if (::localtime_s(&local, &seconds) != 0) return false;
  std::tm copy = local;
  const std::time_t asUtc = ::_mkgmtime(&copy);
  if (asUtc == static_cast<std::time_t>(-1)) return false;
  utcOffsetSeconds = static_cast<long>(asUtc - seconds);
  return true;
}

}  // namespace naru::platform
