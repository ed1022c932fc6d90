#include "cli/Interrupt.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace naru::cli::interrupt {

namespace {

std::atomic<bool> g_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");
// The write end is poked by the handler so that a waiting poll() wakes at once, even when the
// signal arrives between the flag check and the start of the wait.
int g_wakePipe[2] = {-1, -1};

extern "C" void OnSignal(int /*signal*/) {
  const int savedErrno = errno;
  g_requested.store(true);
  if (g_wakePipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_wakePipe[1], &byte, 1);
  }
  errno = savedErrno;
}

}  // namespace

void Install() {
  if (g_wakePipe[0] < 0 && ::pipe2(g_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) g_wakePipe[0] = g_wakePipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

bool Requested() noexcept { return g_requested.load(); }

bool WaitFor(std::chrono::milliseconds duration, int alsoWakeFd) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + duration;
  while (!Requested()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    // Without the wake pipe (it could not be made), wait in short slices to see the flag soon.
    const long long slice = g_wakePipe[0] >= 0 ? std::min<long long>(left, 60'000) : std::min<long long>(left, 50);
    pollfd fds[2] = {{g_wakePipe[0], POLLIN, 0}, {alsoWakeFd, POLLIN, 0}};
    ::poll(fds, 2, static_cast<int>(slice));  // negative descriptors are ignored by poll
    if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) return Requested();
  }
  return true;
}

}  // namespace naru::cli::interrupt
