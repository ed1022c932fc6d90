#pragma once
// Stands in for the update dialog: records every WM_FIRMWARE_UPDATE notification in order.
#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "firmware/core/UpgradeWorker.h"
#include "tests/support/EventLog.h"

namespace naru::test {

class FirmwareRecorder final : public IFirmwareUpdateReceiver {
 public:
  using Event = std::pair<std::uint32_t, std::int64_t>;

  /// Runs on the worker thread before the event is recorded, as the dialog's handler would.
  std::function<void(std::uint32_t, std::int64_t)> hook;

  void OnFirmwareUpdate(std::uint32_t what, std::int64_t value) override {
    if (hook) hook(what, value);
    events_.Add({what, value});
  }
  [[nodiscard]] std::vector<Event> Events() const { return events_.Entries(); }
  /// The events other than FWU_LINE_DONE, and the FWU_LINE_DONE values in order.
  [[nodiscard]] std::vector<Event> Milestones() const {
    std::vector<Event> out;
    for (const auto& e : Events())
      if (e.first != FWU_LINE_DONE) out.push_back(e);
    return out;
  }
  [[nodiscard]] std::vector<std::int64_t> LinesDone() const {
    std::vector<std::int64_t> out;
    for (const auto& e : Events())
      if (e.first == FWU_LINE_DONE) out.push_back(e.second);
    return out;
  }
  bool WaitFor(std::uint32_t what, std::chrono::milliseconds timeout = std::chrono::seconds(60)) const {
    return events_.WaitForCount([what](const Event& e) { return e.first == what; }, 1, timeout);
  }

 private:
  EventLog<Event> events_;
};

}  // namespace naru::test
