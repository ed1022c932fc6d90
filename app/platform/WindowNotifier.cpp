#include "app/platform/WindowNotifier.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

namespace naru::app {
namespace {

/// Wakes the window's thread. It reads nothing from the event it gets: the messages travel in
/// the notifier's own queue under its mutex, so the hand-over between the threads is entirely
/// ours to see and to check.
class Pump final : public QObject {
 public:
  Pump(std::weak_ptr<WindowNotifier> notifier, QObject* parent) : QObject(parent), notifier_(std::move(notifier)) {}

  bool event(QEvent*) override {
    if (auto notifier = notifier_.lock()) notifier->Deliver();
    return true;
  }

 private:
  std::weak_ptr<WindowNotifier> notifier_;
};

}  // namespace

std::shared_ptr<WindowNotifier> WindowNotifier::Create(QObject* window, Handler handler) {
  auto notifier = std::make_shared<WindowNotifier>(std::move(handler));
  notifier->pump_ = new Pump(notifier, window);
  notifier->windowThread_ = window->thread();
  return notifier;
}

void WindowNotifier::OnSensorOperation(std::uint8_t op, std::uint8_t phase) {
  std::unique_lock lock(mutex_);
  if (closed_) return;
  if (QThread::currentThread() == windowThread_) {
    lock.unlock();
    handler_(op, phase);
    return;
  }
  auto done = std::make_shared<bool>(false);
  queue_.push_back({op, phase, done});
  // Posted under the lock: Close() cannot run meanwhile, so the pump still exists. If the window
  // goes away afterwards Qt drops the event, and Close() wakes us.
  QCoreApplication::postEvent(pump_, new QEvent(QEvent::User));
  ++waiting_;
  delivered_.wait(lock, [&] { return *done || closed_; });
  --waiting_;
}

void WindowNotifier::Deliver() {
  for (;;) {
    Pending next;
    {
      std::lock_guard lock(mutex_);
      if (closed_ || queue_.empty()) return;
      next = queue_.front();
      queue_.pop_front();
    }
    // The handler runs without the lock: it may show message boxes, whose event loops deliver
    // other notifications, or close the window.
    handler_(next.op, next.phase);
    {
      std::lock_guard lock(mutex_);
      *next.done = true;
    }
    delivered_.notify_all();
  }
}

void WindowNotifier::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    pump_ = nullptr;
    queue_.clear();
  }
  delivered_.notify_all();
}

bool WindowNotifier::IsClosed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

int WindowNotifier::WaitingSenders() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

}  // namespace naru::app
