#pragma once
// The time that the link's pacing runs on: the pause between scans, the refresh period, the pause
// that lets the bootloader start. The program waits on the steady clock; a test can hand in
// simulated time (SimulatedClock) and run the same pacing without waiting for it.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace naru {

class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::steady_clock::duration;

  virtual ~Clock() = default;

  [[nodiscard]] virtual TimePoint Now() const = 0;
  /// Waits on `wake`, whose mutex `lock` holds, until `deadline` has come on this clock or
  /// `stopped()` holds. Whoever makes `stopped()` true notifies `wake` after changing it under
  /// that mutex. True when the deadline came; false when stopped first.
  virtual bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, TimePoint deadline,
                         const std::function<bool()>& stopped) = 0;

  /// WaitUntil `duration` from now.
  bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, Duration duration,
               const std::function<bool()>& stopped) {
    return WaitUntil(lock, wake, Now() + duration, stopped);
  }
};

/// Real time: std::chrono::steady_clock.
class SteadyClock final : public Clock {
 public:
  [[nodiscard]] TimePoint Now() const override { return std::chrono::steady_clock::now(); }
  bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, TimePoint deadline,
                 const std::function<bool()>& stopped) override {
    return !wake.wait_until(lock, deadline, stopped);
  }
};

/// The one steady clock that the program's objects share unless they are handed another.
[[nodiscard]] std::shared_ptr<Clock> SystemClock();

}  // namespace naru
