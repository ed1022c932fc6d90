#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "cli/Command.h"
#include "link/SensorLink.h"
#include "link/WriteOutcome.h"

namespace naru::cli {

/// One run of a command against one sensor: finds it the way the program does and runs
/// operations on the calling thread. Failures are reported through Fail() here, so a command
/// only passes the exit code on. Each session has a link of its own: sessions on different ports
/// run side by side on their own threads (PortRunner).
class Session {
 public:
  /// Receives the session's failure messages in place of standard error.
  using MessageSink = std::function<void(std::string_view message)>;

  /// The sensor that answers first on COM1..COM255, or the one on --port; failures go to
  /// standard error.
  explicit Session(const CommandArgs& args) : args_(args), port_(args.port) {}
  /// The sensor on port COM`port` alone; failures go to `sink`, so that each port of many has
  /// its messages on its own line.
  Session(const CommandArgs& args, int port, MessageSink sink) : args_(args), port_(port), sink_(std::move(sink)) {}

  /// Scans COM1..COM255 (or the session's one port) at every line speed until a sensor answers.
  /// The first pass always completes; further passes, 200 ms apart like the program's, run until
  /// --timeout-ms has passed. kExitOk with the port open, kExitNoSensor or kExitInterrupted.
  /// kExitUsage for a session without a port when --ports or --all-ports was given: a command
  /// that serves several ports does so through PortRunner. kExitFailure (reported) without a
  /// search once the device of the session's port was removed (DeviceRemoved).
  [[nodiscard]] int Connect();

  /// The device manager says that `device` ("/dev/ttyUSB0") was removed. When it is the device of
  /// this session's open port, the sensor is lost at once: its exchanges fail without waiting for
  /// the line, and no search of this session waits for it again (Connect ends at once). Safe to
  /// call from any thread while the session runs.
  void DeviceRemoved(const std::string& device);
  /// The device manager says that `device` was added: when it is the one removed from this
  /// session, searches wait for a sensor on it again. Safe from any thread.
  void DeviceAdded(const std::string& device);
  /// After the sensor was lost: closes the port and scans every port (or the session's one
  /// port), 200 ms apart, until a
  /// sensor answers (kExitOk, port open) or Ctrl-C (kExitInterrupted). No time limit: the
  /// technician is plugging the cable back in.
  [[nodiscard]] int Reconnect();

  /// Runs an operation that reads on an operation thread and judges it by its final
  /// notification: kExitOk after PHASE_DONE, kExitFailure (reported) after PHASE_FAILED. An
  /// interrupt while it runs ends the wait with kExitInterrupted (the operation thread ends on
  /// its own once the session closes the port); while resolving, only a second interrupt or the
  /// end of the time for it does (kExitInterrupted, reported).
  [[nodiscard]] int RunOperation(std::uint8_t op);

  /// Runs a writing operation to its end and gives its account in `outcome`. An interrupt while
  /// it runs asks the link to stop after the exchange in progress (the groups not yet sent stay
  /// not written), and the write is still waited for, so that its account is complete. kExitOk
  /// when every group was taken, kExitInterrupted when it was stopped, else kExitFailure. Reports
  /// nothing: the account says what went wrong.
  [[nodiscard]] int RunWrite(std::uint8_t op, WriteOutcome& outcome);

  /// From now until `within` has passed, the session reads back what a write left on the sensor:
  /// a first interrupt no longer ends its operations and searches, a second one does, and so does
  /// the end of that time.
  void StartResolving(std::chrono::milliseconds within);
  /// True while resolving and neither a second interrupt came nor the time is over.
  [[nodiscard]] bool Resolving() const;

  /// "COM3 at 19200 bit/s", for messages.
  [[nodiscard]] std::string Where() const;

  /// Reports a failure of this session: on standard error, or to the sink of a session on a port
  /// of many. Commands report through here so that their messages land on the sensor's line.
  void Fail(std::string_view message) const;
  /// Every message reported through Fail() so far, joined by "; ": the "error" of a result.
  [[nodiscard]] const std::string& Failures() const noexcept { return failures_; }

  /// The ports that the last complete search passed over because they could not be opened, with
  /// a fix the user can make (see PortProblems.h).
  [[nodiscard]] const PortProblems& portProblems() const noexcept { return problems_; }

  SensorLink& link() noexcept { return link_; }
  [[nodiscard]] const CommandArgs& args() const noexcept { return args_; }

 private:
  /// True when a search or a read should end now: an interrupt, or while resolving, a second
  /// one or the end of the time for it.
  [[nodiscard]] bool CutShort() const;
  /// Waits up to `duration` (less while resolving: not past its end) unless CutShort() comes
  /// first (true) or `alsoWakeFd` becomes readable (false).
  bool WaitUnlessCut(std::chrono::milliseconds duration, int alsoWakeFd = -1) const;
  /// For a session on one port of many, after a complete search found no sensor there: why it
  /// is no use to search that port again, when that is so. A port whose device does not exist
  /// will not gain one while the others are served, and a line that stayed silent at every
  /// speed was searched as thoroughly as a discovery does; each costs the run no more than that.
  /// Empty on one sensor, for a port that could not be opened for a reason that may pass, and
  /// once a sensor answered on the port.
  [[nodiscard]] std::optional<std::string> NothingToWaitFor();
  /// "the device of COM3 (/dev/ttyUSB0) was removed" once it was; empty before.
  [[nodiscard]] std::string Removal() const;
  /// "COM1..COM255", or the session's one port.
  [[nodiscard]] std::string Searched() const;

  const CommandArgs& args_;
  const int port_ = 0;  ///< 0: every port
  const MessageSink sink_;
  PortProblems problems_;
  std::optional<std::chrono::steady_clock::time_point> resolveUntil_;
  mutable std::string failures_;
  bool foundOnce_ = false;  ///< a search of this session found a sensor
  mutable std::mutex removalMutex_;
  std::string removed_;  ///< the removed device of the session's port; empty while it is there
  SensorLink link_;
};

}  // namespace naru::cli
