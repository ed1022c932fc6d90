#pragma once
// The synchronous window message: an operation thread's notification runs on the window's thread
// while the operation thread waits for it.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "link/Operations.h"

class QObject;
class QThread;

namespace naru::app {

class WindowNotifier final : public IOperationReceiver, public std::enable_shared_from_this<WindowNotifier> {
 public:
  using Handler = std::function<void(std::uint8_t op, std::uint8_t phase)>;

  /// Made on the window's thread. `window` owns the small object that wakes the window's thread;
  /// the window must call Close() before it is destroyed.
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

  /// Runs the queued messages; called on the window's thread when it is woken.
  void Deliver();

  explicit WindowNotifier(Handler handler) : handler_(std::move(handler)) {}

 private:
  struct Pending {
    std::uint8_t op;
    std::uint8_t phase;
    std::shared_ptr<bool> done;
  };

  mutable std::mutex mutex_;
  std::condition_variable delivered_;
  bool closed_ = false;
  int waiting_ = 0;
  std::deque<Pending> queue_;
  QObject* pump_ = nullptr;  ///< lives on the window's thread; null once closed
  QThread* windowThread_ = nullptr;
  Handler handler_;
};

}  // namespace naru::app
