#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "link/Trace.h"
#include "tests/support/EventLog.h"

namespace naru::test {

/// Collects the trace lines written while it lives.
class TraceCapture {
 public:
  TraceCapture() {
    trace::SetSink([this](std::string_view, int, std::string_view text) { lines_.Add(std::string(text)); });
  }
  ~TraceCapture() { trace::SetSink({}); }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  [[nodiscard]] std::vector<std::string> Lines() const { return lines_.Entries(); }
  [[nodiscard]] int Count(const std::string& line) const { return lines_.CountIf(Equal{line}); }
  [[nodiscard]] bool Has(const std::string& line) const { return Count(line) > 0; }
  /// Waits until `line` has been written `times` times; false when `timeout` passes first.
  bool WaitForCount(const std::string& line, int times, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return lines_.WaitForCount(Equal{line}, times, timeout);
  }
  void Clear() { lines_.Clear(); }

 private:
  struct Equal {
    const std::string& line;
    bool operator()(const std::string& written) const { return written == line; }
  };

  EventLog<std::string> lines_;
};

}  // namespace naru::test
