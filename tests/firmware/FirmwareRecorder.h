#pragma once
// Stands in for the update dialog: records every WM_FIRMWARE_UPDATE notification in order.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "firmware/core/UpgradeWorker.h"

namespace naru::test {

class FirmwareRecorder final : public IFirmwareUpdateReceiver {
 public:
  using Event = std::pair<std::uint32_t, std::int64_t>;

  /// Runs on the worker thread before the event is recorded, as the dialog's handler would.
  std::function<void(std::uint32_t, std::int64_t)> hook;

  void OnFirmwareUpdate(std::uint32_t what, std::int64_t value) override {
    if (hook) hook(what, value);
    {
      std::lock_guard lock(mutex_);
      events_.emplace_back(what, value);
    }
    changed_.notify_all();
  }
  [[nodiscard]] std::vector<Event> Events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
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
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      for (const auto& e : events_)
        if (e.first == what) return true;
      return false;
    });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Event> events_;
};

}  // namespace naru::test
