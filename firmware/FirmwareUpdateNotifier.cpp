#include "firmware/FirmwareUpdateNotifier.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace naru {

std::shared_ptr<FirmwareUpdateNotifier> FirmwareUpdateNotifier::Create(QObject* dialog, Handler handler) {
  return std::make_shared<FirmwareUpdateNotifier>(dialog, std::move(handler));
}

FirmwareUpdateNotifier::FirmwareUpdateNotifier(QObject* dialog, Handler handler)
    : dialog_(dialog), handler_(std::move(handler)) {}

void FirmwareUpdateNotifier::OnFirmwareUpdate(std::uint32_t wParam, std::int64_t lParam) {
  std::unique_lock lock(mutex_);
  if (closed_) return;
  if (QThread::currentThread() == dialog_->thread()) {
    lock.unlock();
    handler_(wParam, lParam);
    return;
  }
  auto done = std::make_shared<bool>(false);
  auto self = shared_from_this();
  // Posted under the lock, so Close() cannot run in between and the dialog still exists. If it
  // goes away later Qt drops the call, and Close() has woken us.
  QMetaObject::invokeMethod(
      dialog_, [self, done, wParam, lParam] { self->Deliver(done, wParam, lParam); }, Qt::QueuedConnection);
  delivered_.wait(lock, [&] { return *done || closed_; });
}

void FirmwareUpdateNotifier::Deliver(const std::shared_ptr<bool>& done, std::uint32_t wParam, std::int64_t lParam) {
  bool run = false;
  {
    std::lock_guard lock(mutex_);
    run = !closed_;
  }
  // Without the lock: the handler shows message boxes, whose event loops may close the dialog.
  if (run) handler_(wParam, lParam);
  {
    std::lock_guard lock(mutex_);
    *done = true;
  }
  delivered_.notify_all();
}

void FirmwareUpdateNotifier::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  delivered_.notify_all();
}

bool FirmwareUpdateNotifier::IsClosed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace naru
