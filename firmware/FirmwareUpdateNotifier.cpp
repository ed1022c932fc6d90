/*
 * Hands each worker notification to the dialog's thread through a SyncCall, holding the worker
 * until the handler returns or the call is closed.
 */
#include "firmware/FirmwareUpdateNotifier.h"

namespace naru {

std::shared_ptr<FirmwareUpdateNotifier> FirmwareUpdateNotifier::Create(QObject* dialog, Handler handler) {
  return std::make_shared<FirmwareUpdateNotifier>(gui::SyncCall::Create(dialog), std::move(handler));
}

void FirmwareUpdateNotifier::OnFirmwareUpdate(std::uint32_t wParam, std::int64_t lParam) {
  sync_->Run([this, wParam, lParam] { handler_(wParam, lParam); });
}

}  // namespace naru
