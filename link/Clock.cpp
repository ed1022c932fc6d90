/*
 * One SteadyClock, built on first use, shared by every caller.
 */
#include "link/Clock.h"

namespace naru {

std::shared_ptr<Clock> SystemClock() {
  static const std::shared_ptr<Clock> clock = std::make_shared<SteadyClock>();
  return clock;
}

}  // namespace naru
