#pragma once
#include <chrono>

namespace naru::cli {

/// Ctrl-C and termination requests. The handlers only set a flag and wake the waiting thread;
/// the command notices at its next check and ends in the normal way, closing the port.
namespace interrupt {

/// Installs the handlers for SIGINT and SIGTERM. Call once, before any other thread starts.
void Install();
/// True once SIGINT or SIGTERM arrived.
[[nodiscard]] bool Requested() noexcept;
/// Waits `duration` unless an interrupt comes first (or came already); true when interrupted.
/// The wait also ends early, returning false, when `alsoWakeFd` (if not -1) becomes readable.
bool WaitFor(std::chrono::milliseconds duration, int alsoWakeFd = -1);

}  // namespace interrupt
}  // namespace naru::cli
