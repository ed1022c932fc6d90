#include "app/platform/WindowNotifier.h"

namespace naru::app {

std::shared_ptr<WindowNotifier> WindowNotifier::Create(QObject* window, Handler handler,
                                                       PortProblemsHandler problemsHandler, LinkHandler linkHandler) {
  return std::make_shared<WindowNotifier>(gui::SyncCall::Create(window), std::move(handler), std::move(problemsHandler),
                                          std::move(linkHandler));
}

void WindowNotifier::OnSensorOperation(std::uint8_t op, std::uint8_t phase) {
  sync_->Run([this, op, phase] { handler_(op, phase); });
}

void WindowNotifier::OnPortProblems(const PortProblems& problems) {
  if (!problemsHandler_) return;
  // A copy travels: the call may outlive the sender's wait if the window closes during it.
  sync_->Run([this, problems] { problemsHandler_(problems); });
}

void WindowNotifier::OnLinkState(LinkState state, const std::string& port) {
  if (linkHandler_) sync_->Run([this, state, port] { linkHandler_(state, port); });
}

void WindowNotifier::OnWriteOutcome(const WriteOutcome& outcome) {
  // A copy travels, as for the port problems.
  if (outcomeHandler_) sync_->Run([this, outcome] { outcomeHandler_(outcome); });
}

}  // namespace naru::app
