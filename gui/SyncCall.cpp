#include "gui/SyncCall.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

namespace naru::gui {
namespace {

/// Wakes the window's thread; the event itself carries nothing.
class Pump final : public QObject {
 public:
  Pump(std::weak_ptr<SyncCall> owner, QObject* parent) : QObject(parent), owner_(std::move(owner)) {}

  bool event(QEvent*) override {
    if (auto owner = owner_.lock()) owner->Deliver();
    return true;
  }

 private:
  std::weak_ptr<SyncCall> owner_;
};

}  // namespace

std::shared_ptr<SyncCall> SyncCall::Create(QObject* window) {
  auto sync = std::make_shared<SyncCall>();
  sync->pump_ = new Pump(sync, window);
  sync->windowThread_ = window->thread();
  return sync;
}

bool SyncCall::Run(const std::function<void()>& call) {
  std::unique_lock lock(mutex_);
  if (closed_) return false;
  if (QThread::currentThread() == windowThread_) {
    lock.unlock();
    call();
    return true;
  }
  auto done = std::make_shared<bool>(false);
  queue_.push_back({call, done});
  // Posted under the lock: Close() cannot run meanwhile, so the pump still exists. If the window
  // goes away afterwards Qt drops the event, and Close() wakes us.
  QCoreApplication::postEvent(pump_, new QEvent(QEvent::User));
  ++waiting_;
  delivered_.wait(lock, [&] { return *done || closed_; });
  --waiting_;
  return *done;
}

void SyncCall::Deliver() {
  for (;;) {
    Pending next;
    {
      std::lock_guard lock(mutex_);
      if (closed_ || queue_.empty()) return;
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    // Without the lock: the call may show message boxes, whose event loops deliver other calls,
    // or close the window.
    next.call();
    {
      std::lock_guard lock(mutex_);
      *next.done = true;
    }
    delivered_.notify_all();
  }
}

void SyncCall::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    pump_ = nullptr;
    queue_.clear();
  }
  delivered_.notify_all();
}

bool SyncCall::IsClosed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

int SyncCall::WaitingSenders() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

}  // namespace naru::gui
