#include "app/platform/WindowNotifier.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace naru::app {

std::shared_ptr<WindowNotifier> WindowNotifier::Create(QObject* window, Handler handler) {
  return std::make_shared<WindowNotifier>(window, std::move(handler));
}

WindowNotifier::WindowNotifier(QObject* window, Handler handler) : window_(window), handler_(std::move(handler)) {}

void WindowNotifier::OnSensorOperation(std::uint8_t op, std::uint8_t phase) {
  std::unique_lock lock(mutex_);
  if (closed_) return;
  if (QThread::currentThread() == window_->thread()) {
    lock.unlock();
    handler_(op, phase);
    return;
  }
  auto done = std::make_shared<bool>(false);
  auto self = shared_from_this();
  // Posted under the lock: Close() cannot run, so the window still exists while the call is
  // queued. If the window goes away afterwards Qt drops the call, and Close() wakes us.
  QMetaObject::invokeMethod(
      window_, [self, done, op, phase] { self->Deliver(done, op, phase); }, Qt::QueuedConnection);
  ++waiting_;
  delivered_.wait(lock, [&] { return *done || closed_; });
  --waiting_;
}

void WindowNotifier::Deliver(const std::shared_ptr<bool>& done, std::uint8_t op, std::uint8_t phase) {
  bool run = false;
  {
    std::lock_guard lock(mutex_);
    run = !closed_;
  }
  // The handler runs without the lock: it may show message boxes, whose event loops deliver
  // other notifications, or close the window.
  if (run) handler_(op, phase);
  {
    std::lock_guard lock(mutex_);
    *done = true;
  }
  delivered_.notify_all();
}

void WindowNotifier::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  delivered_.notify_all();
}

bool WindowNotifier::IsClosed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace naru::app

namespace naru::app {

int WindowNotifier::WaitingSenders() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

}  // namespace naru::app
