#pragma once
#include <algorithm>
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
      std::lock_guard lock(mutex_);
      lines_.emplace_back(text);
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
  void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace naru::test
