#pragma once
// Simulated time for tests: a wait ends at once and moves the time on to its deadline, so pacing
// of seconds runs as fast as the work between the pauses.
#include <functional>
#include <mutex>

#include "link/Clock.h"

namespace naru {

class SimulatedClock final : public Clock {
 public:
  /// `settled`, when given, must hold before a wait lets the time jump: what was started before
  /// a pause (an operation on the serial line, say) ends within it, as it does in real time,
  /// instead of piling up behind pauses that take no time. It is asked again every millisecond
  /// of real time until it holds or the wait is stopped.
  explicit SimulatedClock(std::function<bool()> settled = {}) : settled_(std::move(settled)) {}

  [[nodiscard]] TimePoint Now() const override;
  bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, TimePoint deadline,
                 const std::function<bool()>& stopped) override;

 private:
  std::function<bool()> settled_;
  mutable std::mutex mutex_;  // now_
  TimePoint now_{};
};

}  // namespace naru
