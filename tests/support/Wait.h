#pragma once
// Waiting for a condition without Qt: with a deadline, never a fixed sleep. A window's test waits
// with WaitFor (GuiTestSupport.h) instead, which runs the event loop meanwhile.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace naru::test {

/// Checks `done` every 2 ms until it holds; false when `timeout` passes first. For state that
/// nobody signals (a file that goes, a simulated sensor's mode).
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

/// Waits for `done` under `m`, checking again whenever `changed` is notified; false when
/// `timeout` passes first.
template <typename Pred>
bool WaitUntil(std::mutex& m, std::condition_variable& changed, Pred done,
               std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  std::unique_lock lock(m);
  return changed.wait_for(lock, timeout, done);
}

}  // namespace naru::test
