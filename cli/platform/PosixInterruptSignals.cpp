#include <cerrno>
#include <csignal>
#include <initializer_list>

#include "cli/platform/InterruptSignals.h"

namespace naru::cli::platform {
namespace {

InterruptHandler g_interrupted = nullptr;
InterruptHandler g_outputClosed = nullptr;

extern "C" void OnSignal(int signal) {
  const int savedErrno = errno;
  const InterruptHandler handler = signal == SIGPIPE ? g_outputClosed : g_interrupted;
  if (handler != nullptr) handler();
  errno = savedErrno;
}

}  // namespace

void InstallInterruptHandlers(InterruptHandler interrupted, InterruptHandler outputClosed) {
  g_interrupted = interrupted;
  g_outputClosed = outputClosed;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // With SIGPIPE handled, a write to a closed pipe fails with EPIPE instead of ending the process.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::sigaction(signal, &action, nullptr);
}

}  // namespace naru::cli::platform
