#pragma once
// The local time of a moment and its distance from UTC. One implementation per platform.
#include <ctime>

namespace naru::platform {

/// `seconds` as local time, and how far local time is ahead of UTC then (daylight saving included).
/// False when the system cannot convert it.
[[nodiscard]] bool LocalTimeOf(std::time_t seconds, std::tm& local, long& utcOffsetSeconds);

}  // namespace naru::platform
