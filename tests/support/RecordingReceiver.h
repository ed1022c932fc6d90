#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "link/Operations.h"

namespace naru::test {

/// Stands in for the main window: records every (operation, phase) notification, every list of
/// port problems and every change of the link's state, in order.
class RecordingReceiver final : public IOperationReceiver {
 public:
  using Event = std::pair<std::uint8_t, std::uint8_t>;

  void OnSensorOperation(std::uint8_t op, std::uint8_t phase) override {
    {
      std::lock_guard lock(mutex_);
      events_.emplace_back(op, phase);
    }
    changed_.notify_all();
  }

  void OnPortProblems(const PortProblems& problems) override {
    {
      std::lock_guard lock(mutex_);
      problems_.push_back(problems);
    }
    changed_.notify_all();
  }

  void OnLinkState(LinkState state, const std::string& port) override {
    {
      std::lock_guard lock(mutex_);
      linkStates_.emplace_back(state, port);
    }
    changed_.notify_all();
  }

  [[nodiscard]] std::vector<PortProblems> ProblemReports() const {
    std::lock_guard lock(mutex_);
    return problems_;
  }

  using LinkEvent = std::pair<LinkState, std::string>;
  [[nodiscard]] std::vector<LinkEvent> LinkStates() const {
    std::lock_guard lock(mutex_);
    return linkStates_;
  }

  /// Waits until the link has reported `state` `times` times in all; false on timeout.
  bool WaitForLinkState(LinkState state, int times = 1, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      int n = 0;
      for (const auto& e : linkStates_) n += e.first == state ? 1 : 0;
      return n >= times;
    });
  }

  [[nodiscard]] std::vector<Event> Events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  [[nodiscard]] int Count(std::uint8_t op, std::uint8_t phase) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& e : events_) n += (e.first == op && e.second == phase) ? 1 : 0;
    return n;
  }

  /// Waits until (op, phase) has been seen `times` times; false on timeout.
  bool WaitFor(std::uint8_t op, std::uint8_t phase, int times = 1,
               std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      int n = 0;
      for (const auto& e : events_) n += (e.first == op && e.second == phase) ? 1 : 0;
      return n >= times;
    });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
  std::vector<PortProblems> problems_;
  std::vector<LinkEvent> linkStates_;
};

}  // namespace naru::test
