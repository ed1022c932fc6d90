#include <windows.h>

#include <atomic>

#include "cli/platform/InterruptSignals.h"

namespace naru::cli::platform {
namespace {

std::atomic<InterruptHandler> g_interrupted{nullptr};

// Runs on a thread of its own that the system starts for each event.
BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      if (const InterruptHandler handler = g_interrupted.load()) handler();
      return TRUE;  // handled: the command ends in its own way
    default: return FALSE;
  }
}

}  // namespace

void InstallInterruptHandlers(InterruptHandler interrupted, InterruptHandler /*outputClosed*/) {
  g_interrupted.store(interrupted);
  (void)::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

}  // namespace naru::cli::platform
