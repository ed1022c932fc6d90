#pragma once
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "link/Trace.h"

namespace naru::test {

/// Collects the trace lines written while it lives.
class TraceCapture {
 public:
  TraceCapture() {
    trace::SetSink([this](std::string_view, int, std::string_view text) {
      {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(text);
      }
      added_.notify_all();
    });
  }
  ~TraceCapture() { trace::SetSink({}); }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  [[nodiscard]] std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  [[nodiscard]] int Count(const std::string& line) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(lines_.begin(), lines_.end(), line));
  }
  [[nodiscard]] bool Has(const std::string& line) const { return Count(line) > 0; }
  /// Waits until `line` has been written `times` times; false when `timeout` passes first.
  bool WaitForCount(const std::string& line, int times, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return added_.wait_for(lock, timeout, [&] { return std::count(lines_.begin(), lines_.end(), line) >= times; });
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable added_;
  std::vector<std::string> lines_;
};

}  // namespace naru::test
