#pragma once
#include <cstdint>
#include <string>

#include "cli/Command.h"
#include "link/SensorLink.h"

namespace naru::cli {

/// One run of a command against the sensor: finds it the way the program does and runs
/// operations on the calling thread. Failures are reported on standard error here, so a command
/// only passes the exit code on.
class Session {
 public:
  explicit Session(const CommandArgs& args) : args_(args) {}

  /// Scans COM1..COM255 at every line speed until a sensor answers. The first pass always
  /// completes; further passes, 200 ms apart like the program's, run until --timeout-ms has
  /// passed. kExitOk with the port open, kExitNoSensor or kExitInterrupted.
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

  SensorLink& link() noexcept { return link_; }

 private:
  /// Reports the interrupt and ends the process without waiting for the operation thread.
  [[noreturn]] static void AbandonOnInterrupt();

  const CommandArgs& args_;
  SensorLink link_;
};

}  // namespace naru::cli
