#include "app/platform/WindowNotifier.h"

namespace naru::app {

std::shared_ptr<WindowNotifier> WindowNotifier::Create(QObject* window, Handler handler) {
  return std::make_shared<WindowNotifier>(SyncCall::Create(window), std::move(handler));
}

void WindowNotifier::OnSensorOperation(std::uint8_t op, std::uint8_t phase) {
  sync_->Run([this, op, phase] { handler_(op, phase); });
}

}  // namespace naru::app
