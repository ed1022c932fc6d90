#pragma once
// The synchronous window message: an operation thread's notification runs on the window's thread
// while the operation thread waits for it.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "link/Operations.h"

class QObject;

namespace naru::app {

class WindowNotifier final : public IOperationReceiver, public std::enable_shared_from_this<WindowNotifier> {
 public:
  using Handler = std::function<void(std::uint8_t op, std::uint8_t phase)>;

  /// `window` is the QObject on whose thread `handler` runs; it must call Close() before it is
  /// destroyed.
  static std::shared_ptr<WindowNotifier> Create(QObject* window, Handler handler);

  /// Runs the handler on the window's thread and returns when it has returned. Returns at once,
  /// dropping the message, when the window is closed or closes while the message waits.
  void OnSensorOperation(std::uint8_t op, std::uint8_t phase) override;

  /// Called on the window's thread: drops every later message and wakes every waiting sender.
  /// After Close() no handler runs, so the window may then wait for the operation threads.
  void Close();
  [[nodiscard]] bool IsClosed() const;
  /// The number of senders waiting for the window now.
  [[nodiscard]] int WaitingSenders() const;

  WindowNotifier(QObject* window, Handler handler);

 private:
  void Deliver(const std::shared_ptr<bool>& done, std::uint8_t op, std::uint8_t phase);

  mutable std::mutex mutex_;
  std::condition_variable delivered_;
  bool closed_ = false;
  int waiting_ = 0;
  QObject* window_;
  Handler handler_;
};

}  // namespace naru::app
