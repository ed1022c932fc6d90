#pragma once
// The synchronous WM_FIRMWARE_UPDATE: the worker's notification runs on the dialog's thread while
// the worker waits for it. Once the dialog has closed, notifications are dropped at once.
#include <cstdint>
#include <functional>
#include <memory>

#include "firmware/core/UpgradeWorker.h"
#include "gui/SyncCall.h"

class QObject;

namespace naru {

class FirmwareUpdateNotifier final : public IFirmwareUpdateReceiver {
 public:
  using Handler = std::function<void(std::uint32_t wParam, std::int64_t lParam)>;

  /// `dialog` is the QObject on whose thread `handler` runs; it must call Close() before it is
  /// destroyed.
  static std::shared_ptr<FirmwareUpdateNotifier> Create(QObject* dialog, Handler handler);

  /// Runs the handler on the dialog's thread and returns when it has returned; returns at once
  /// when the dialog is closed or closes while the notification waits.
  void OnFirmwareUpdate(std::uint32_t wParam, std::int64_t lParam) override;
  /// Called on the dialog's thread: drops every later notification and wakes every waiting sender.
  void Close() { sync_->Close(); }
  [[nodiscard]] bool IsClosed() const { return sync_->IsClosed(); }

  FirmwareUpdateNotifier(std::shared_ptr<gui::SyncCall> sync, Handler handler)
      : sync_(std::move(sync)), handler_(std::move(handler)) {}

 private:
  std::shared_ptr<gui::SyncCall> sync_;
  Handler handler_;
};

}  // namespace naru
