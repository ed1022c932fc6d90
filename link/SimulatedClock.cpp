#include "link/SimulatedClock.h"

#include <algorithm>

namespace naru {

Clock::TimePoint SimulatedClock::Now() const {
  std::lock_guard guard(mutex_);
  return now_;
}

bool SimulatedClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, TimePoint deadline,
                               const std::function<bool()>& stopped) {
  constexpr auto kSettledPoll = std::chrono::milliseconds(1);
  for (;;) {
    if (stopped()) return false;
    if (!settled_ || settled_()) break;
    // A stop notifies `wake` and ends this at once; the settled condition has no notification
    // of its own, so it is asked again shortly.
    wake.wait_for(lock, kSettledPoll);
  }
  std::lock_guard guard(mutex_);
  now_ = std::max(now_, deadline);
  return true;
}

}  // namespace naru
