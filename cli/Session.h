#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "cli/Command.h"
#include "link/SensorLink.h"

namespace naru::cli {

/// One run of a command against one sensor: finds it the way the program does and runs
/// operations on the calling thread. Failures are reported through Fail() here, so a command
/// only passes the exit code on. Each session has a link of its own: sessions on different ports
/// run side by side on their own threads (PortRunner).
class Session {
 public:
  /// Receives the session's failure messages in place of standard error.
  using MessageSink = std::function<void(std::string_view message)>;

  /// The sensor that answers first on COM1..COM255; failures go to standard error.
  explicit Session(const CommandArgs& args) : args_(args) {}
  /// The sensor on port COM`port` alone; failures go to `sink`. An interrupt ends an operation
  /// with kExitInterrupted instead of the process, so that the other ports finish cleanly.
  Session(const CommandArgs& args, int port, MessageSink sink) : args_(args), port_(port), sink_(std::move(sink)) {}

  /// Scans COM1..COM255 (or the session's one port) at every line speed until a sensor answers.
  /// The first pass always completes; further passes, 200 ms apart like the program's, run until
  /// --timeout-ms has passed. kExitOk with the port open, kExitNoSensor or kExitInterrupted.
  /// kExitUsage for a session without a port when --ports or --all-ports was given: a command
  /// that serves several ports does so through PortRunner.
  [[nodiscard]] int Connect();

  /// After the sensor was lost: closes the port and scans every port, 200 ms apart, until a
  /// sensor answers (kExitOk, port open) or Ctrl-C (kExitInterrupted). No time limit: the
  /// technician is plugging the cable back in.
  [[nodiscard]] int Reconnect();

  /// Runs an operation on an operation thread and judges it by its final notification:
  /// kExitOk after PHASE_DONE, kExitFailure (reported) after PHASE_FAILED. Ctrl-C while it runs
  /// ends the process at once with kExitInterrupted (see AbandonOnInterrupt).
  [[nodiscard]] int RunOperation(std::uint8_t op);

  /// "COM3 at 19200 bit/s", for messages.
  [[nodiscard]] std::string Where() const;

  /// Reports a failure of this session: on standard error, or to the sink of a session on a port
  /// of many. Commands report through here so that their messages land on the sensor's line.
  void Fail(std::string_view message) const;

  /// The ports that the last complete search passed over because they could not be opened, with
  /// a fix the user can make (see PortProblems.h).
  [[nodiscard]] const PortProblems& portProblems() const noexcept { return problems_; }

  SensorLink& link() noexcept { return link_; }
  [[nodiscard]] const CommandArgs& args() const noexcept { return args_; }

 private:
  /// Reports the interrupt and ends the process without waiting for the operation thread.
  [[noreturn]] void AbandonOnInterrupt(std::uint8_t op) const;
  /// "COM1..COM255", or the session's one port.
  [[nodiscard]] std::string Searched() const;

  const CommandArgs& args_;
  const int port_ = 0;  ///< 0: every port
  const MessageSink sink_;
  PortProblems problems_;
  SensorLink link_;
};

}  // namespace naru::cli
