#pragma once
// Simulated time for a sensor link, so that a test runs its scan and refresh pacing without
// waiting for it.
#include <memory>

#include "link/SensorLink.h"
#include "link/SimulatedClock.h"

namespace naru::test {

/// Hands `link` a simulated clock and returns it. A pause of the link ends once no operation
/// thread of the link runs (the refresh it has just started, say) and moves the time on to the
/// pause's end: events come in the program's order, only the pauses take no time.
inline std::shared_ptr<SimulatedClock> UseSimulatedTime(SensorLink& link) {
  auto clock = std::make_shared<SimulatedClock>([&link] { return link.RunningOperations() == 0; });
  link.SetClock(clock);
  return clock;
}

}  // namespace naru::test
