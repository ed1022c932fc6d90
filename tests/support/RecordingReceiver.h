#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "link/Operations.h"
#include "tests/support/EventLog.h"

namespace naru::test {

/// Stands in for the main window: records every (operation, phase) notification, every list of
/// port problems and every change of the link's state, in order.
class RecordingReceiver final : public IOperationReceiver {
 public:
  using Event = std::pair<std::uint8_t, std::uint8_t>;
  using LinkEvent = std::pair<LinkState, std::string>;

  void OnSensorOperation(std::uint8_t op, std::uint8_t phase) override { events_.Add({op, phase}); }
  void OnPortProblems(const PortProblems& problems) override { problems_.Add(problems); }
  void OnLinkState(LinkState state, const std::string& port) override { linkStates_.Add({state, port}); }
  void OnWriteOutcome(const WriteOutcome& outcome) override { outcomes_.Add(outcome); }

  /// The accounts of the writes, in the order they ended.
  [[nodiscard]] std::vector<WriteOutcome> Outcomes() const { return outcomes_.Entries(); }

  [[nodiscard]] std::vector<PortProblems> ProblemReports() const { return problems_.Entries(); }
  [[nodiscard]] std::vector<LinkEvent> LinkStates() const { return linkStates_.Entries(); }
  [[nodiscard]] std::vector<Event> Events() const { return events_.Entries(); }

  /// Waits until the link has reported `state` `times` times in all; false on timeout.
  bool WaitForLinkState(LinkState state, int times = 1, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    return linkStates_.WaitForCount([state](const LinkEvent& e) { return e.first == state; }, times, timeout);
  }

  [[nodiscard]] int Count(std::uint8_t op, std::uint8_t phase) const { return events_.CountIf(IsEvent{op, phase}); }

  /// Waits until (op, phase) has been seen `times` times; false on timeout.
  bool WaitFor(std::uint8_t op, std::uint8_t phase, int times = 1,
               std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return events_.WaitForCount(IsEvent{op, phase}, times, timeout);
  }

 private:
  struct IsEvent {
    std::uint8_t op;
    std::uint8_t phase;
    bool operator()(const Event& e) const { return e.first == op && e.second == phase; }
  };

  EventLog<Event> events_;
  EventLog<PortProblems> problems_;
  EventLog<WriteOutcome> outcomes_;
  EventLog<LinkEvent> linkStates_;
};

}  // namespace naru::test
