#pragma once
// The synchronous WM_SENSOR_OPERATION: an operation thread's notification runs on the window's
// thread while the operation thread waits for it.
#include <cstdint>
#include <functional>
#include <memory>

#include "app/platform/SyncCall.h"
#include "link/Operations.h"

class QObject;

namespace naru::app {

class WindowNotifier final : public IOperationReceiver {
 public:
  using Handler = std::function<void(std::uint8_t op, std::uint8_t phase)>;

  /// Made on the window's thread; the window must call Close() before it is destroyed.
  static std::shared_ptr<WindowNotifier> Create(QObject* window, Handler handler);

  /// Runs the handler on the window's thread and returns when it has returned. Returns at once,
  /// dropping the message, when the window is closed or closes while the message waits.
  void OnSensorOperation(std::uint8_t op, std::uint8_t phase) override;

  /// Called on the window's thread: drops every later message and wakes every waiting sender.
  /// After Close() no handler runs, so the window may then wait for the operation threads.
  void Close() { sync_->Close(); }
  [[nodiscard]] bool IsClosed() const { return sync_->IsClosed(); }
  /// The number of senders waiting for the window now.
  [[nodiscard]] int WaitingSenders() const { return sync_->WaitingSenders(); }

  WindowNotifier(std::shared_ptr<SyncCall> sync, Handler handler)
      : sync_(std::move(sync)), handler_(std::move(handler)) {}

 private:
  std::shared_ptr<SyncCall> sync_;
  Handler handler_;
};

}  // namespace naru::app
