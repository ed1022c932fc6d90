#pragma once
// The synchronous WM_SENSOR_OPERATION: an operation thread's notification runs on the window's
// thread while the operation thread waits for it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "gui/SyncCall.h"
#include "link/Operations.h"

class QObject;

namespace naru::app {

class WindowNotifier final : public IOperationReceiver {
 public:
  using Handler = std::function<void(std::uint8_t op, std::uint8_t phase)>;
  using PortProblemsHandler = std::function<void(const PortProblems& problems)>;

  using LinkHandler = std::function<void(LinkState state, const std::string& port)>;
  using OutcomeHandler = std::function<void(const WriteOutcome& outcome)>;

  /// Made on the window's thread; the window must call Close() before it is destroyed. Without a
  /// `problemsHandler` or a `linkHandler` those messages are dropped.
  static std::shared_ptr<WindowNotifier> Create(QObject* window, Handler handler,
                                                PortProblemsHandler problemsHandler = {}, LinkHandler linkHandler = {});

  /// Runs the handler on the window's thread and returns when it has returned. Returns at once,
  /// dropping the message, when the window is closed or closes while the message waits.
  void OnSensorOperation(std::uint8_t op, std::uint8_t phase) override;
  /// The same for the port problems of the discovery.
  void OnPortProblems(const PortProblems& problems) override;
  /// The same for the discovery thread's changes of state.
  void OnLinkState(LinkState state, const std::string& port) override;
  /// The same for a write's account, which arrives just before its operation's final message.
  void OnWriteOutcome(const WriteOutcome& outcome) override;
  /// Sets the handler of the writes' accounts; without one they are dropped. Called on the
  /// window's thread before any operation starts.
  void SetOutcomeHandler(OutcomeHandler handler) { outcomeHandler_ = std::move(handler); }

  /// Called on the window's thread: drops every later message and wakes every waiting sender.
  /// After Close() no handler runs, so the window may then wait for the operation threads.
  void Close() { sync_->Close(); }
  [[nodiscard]] bool IsClosed() const { return sync_->IsClosed(); }
  /// The number of senders waiting for the window now.
  [[nodiscard]] int WaitingSenders() const { return sync_->WaitingSenders(); }

  WindowNotifier(std::shared_ptr<gui::SyncCall> sync, Handler handler, PortProblemsHandler problemsHandler = {},
                 LinkHandler linkHandler = {})
      : sync_(std::move(sync)),
        handler_(std::move(handler)),
        problemsHandler_(std::move(problemsHandler)),
        linkHandler_(std::move(linkHandler)) {}

 private:
  std::shared_ptr<gui::SyncCall> sync_;
  Handler handler_;
  PortProblemsHandler problemsHandler_;
  LinkHandler linkHandler_;
  OutcomeHandler outcomeHandler_;
};

}  // namespace naru::app
