#pragma once
// The synchronous window message underneath: a worker thread runs a call on a window's thread and
// waits until it has returned. Calls to a window that has closed are dropped at once.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QObject;
class QThread;

namespace naru::gui {

class SyncCall final : public std::enable_shared_from_this<SyncCall> {
 public:
  /// Made on the window's thread; `window` owns the small object that wakes that thread. The
  /// window must call Close() before it is destroyed.
  static std::shared_ptr<SyncCall> Create(QObject* window);

  /// Runs `call` on the window's thread and returns when it has returned (at once on that
  /// thread itself). False, with `call` not run, when the window is closed or closes while the
  /// call waits.
  bool Run(const std::function<void()>& call);

  /// On the window's thread: drops every waiting and later call and wakes every waiting sender.
  void Close();
  [[nodiscard]] bool IsClosed() const;
  /// The number of senders waiting for the window now.
  [[nodiscard]] int WaitingSenders() const;

  /// Runs the queued calls; on the window's thread when it is woken.
  void Deliver();

  SyncCall() = default;

 private:
  struct Pending {
    std::function<void()> call;
    std::shared_ptr<bool> done;
  };

  // The calls travel in this queue under this mutex (not inside Qt's posted event), so the
  // hand-over between the threads is ours to see and to check.
  mutable std::mutex mutex_;
  std::condition_variable delivered_;
  bool closed_ = false;
  int waiting_ = 0;
  std::deque<Pending> queue_;
  QObject* pump_ = nullptr;  ///< lives on the window's thread; null once closed
  QThread* windowThread_ = nullptr;
};

}  // namespace naru::gui
