#pragma once
// A wake-up between threads (and from a signal handler on POSIX): once poked, its waiting end
// stays ready until it is closed, so a wait that starts after the poke still ends at once. The
// ends are opaque numbers: a pipe's descriptors on POSIX, a slot of an event object on Windows.
// One implementation per platform.
#include <chrono>
#include <initializer_list>

namespace naru::cli::platform {

struct WakePipe {
  int wait = -1;  ///< the end that WaitReady watches
  int poke = -1;  ///< the end that Poke pokes
};

/// Makes a new wake pipe; false (and both ends -1) when the system could not.
[[nodiscard]] bool OpenWakePipe(WakePipe& pipe);

/// Closes both ends (if open) and sets them to -1.
void CloseWakePipe(WakePipe& pipe);

/// Makes the pipe's waiting end ready. Safe from any thread and, on POSIX, from a signal handler.
void Poke(int pokeEnd) noexcept;

/// Waits until one of `ends` is ready or `timeout` has passed (at most a minute per call; a
/// caller that needs longer waits again). Negative ends are left out; on POSIX any descriptor
/// counts (readable, hung up or failed). Bit i of the result is set when the i-th end is ready.
unsigned WaitReady(std::initializer_list<int> ends, std::chrono::milliseconds timeout);

}  // namespace naru::cli::platform
