#pragma once
// One thread for a window's slow work (a database, a file that may block), in the order asked;
// each piece's result is shown on the window thread. The hand-over goes through gui::SyncCall,
// whose own lock carries the result between the threads.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QObject;

namespace naru::gui {
class SyncCall;
}

namespace naru::app {

class WindowWorker {
 public:
  /// What runs on the worker; it returns what then runs on the window thread.
  using Work = std::function<std::function<void()>()>;

  /// Made on the window's thread; `window` must outlive this object.
  explicit WindowWorker(QObject* window);
  /// On the window's thread: drops the work not begun and every result not yet shown, then waits
  /// for the piece under way, which never waits for the window thread from then on.
  ~WindowWorker();
  WindowWorker(const WindowWorker&) = delete;
  WindowWorker& operator=(const WindowWorker&) = delete;

  /// Queues `work` and returns at once.
  void Post(Work work);

 private:
  void Loop();

  std::shared_ptr<gui::SyncCall> show_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<Work> queue_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the members above exist
};

}  // namespace naru::app
