#pragma once
// The system's ways of asking naructl to stop, turned into two calls. One implementation per
// platform: POSIX signals, or the Windows console's control events.
namespace naru::cli::platform {

using InterruptHandler = void (*)() noexcept;

/// From now on `interrupted` runs for Ctrl-C (and Ctrl-Break), termination and a closed terminal
/// or console window, and `outputClosed` for a write to a pipe that nobody reads (POSIX's SIGPIPE;
/// Windows has no such event: its write fails, which the output code sees). Both must be safe to
/// call from a signal handler. Call once, before any other thread starts.
void InstallInterruptHandlers(InterruptHandler interrupted, InterruptHandler outputClosed);

}  // namespace naru::cli::platform
