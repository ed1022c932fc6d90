#pragma once
#include <chrono>

namespace naru::cli {

/// Ctrl-C, termination, a closed terminal and a closed output. The handlers only count the
/// signal and wake the waiting threads; the command notices at its next check and ends in the
/// normal way: a write stops after the exchange in progress, what it did is read back and logged,
/// and the port is closed. A second signal skips the read back.
namespace interrupt {

/// Installs the handlers for SIGINT, SIGTERM, SIGHUP and SIGPIPE (on Windows: the console's
/// Ctrl-C, Ctrl-Break, close, log-off and shut-down events). Call once, before any other
/// thread starts. With SIGPIPE handled, a write to a closed pipe fails with EPIPE instead of
/// ending the process.
void Install();
/// True once one of those signals arrived (or the output was found closed).
[[nodiscard]] bool Requested() noexcept;
/// True once a second one arrived: the user does not want to wait for a read back.
[[nodiscard]] bool Insisted() noexcept;
/// Counts as one interrupt, once however often it is called: standard output or error went to a
/// pipe that nobody reads any more. Safe from any thread.
void OutputClosed() noexcept;
/// Waits `duration` unless an interrupt comes first (or came already); true when interrupted.
/// The wait also ends early, returning false, when `alsoWakeFd` (if not -1) becomes readable.
bool WaitFor(std::chrono::milliseconds duration, int alsoWakeFd = -1);
/// The same for the second interrupt (Insisted).
bool WaitForInsisted(std::chrono::milliseconds duration, int alsoWakeFd = -1);

}  // namespace interrupt
}  // namespace naru::cli
