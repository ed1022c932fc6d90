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

std::atomic<int> g_count{0};
std::atomic<bool> g_outputClosed{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "kept from a signal handler");
// One pipe per level (the first interrupt, the second), each poked once when its level is
// reached, so that a waiting poll() wakes at once, even when the signal arrives between the
// check and the start of the wait. Nobody reads them: once poked they stay readable.
int g_wakePipes[2][2] = {{-1, -1}, {-1, -1}};

void Count() noexcept {
  const int level = g_count.fetch_add(1) + 1;
  if (level > 2) return;
  const int fd = g_wakePipes[level - 1][1];
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  }
}

/// Counts as one interrupt, once however often it happens: a write to a closed pipe raises
/// SIGPIPE and fails with EPIPE, and either may be seen first.
void CountOutputClosed() noexcept {
  if (!g_outputClosed.exchange(true)) Count();
}

extern "C" void OnSignal(int signal) {
  const int savedErrno = errno;
  if (signal == SIGPIPE) CountOutputClosed();
  else Count();
  errno = savedErrno;
}

bool WaitForLevel(int level, std::chrono::milliseconds duration, int alsoWakeFd) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + duration;
  const int wakeFd = g_wakePipes[level - 1][0];
  while (g_count.load() < level) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    // Without the wake pipe (it could not be made), wait in short slices to see the count soon.
    const long long slice = wakeFd >= 0 ? std::min<long long>(left, 60'000) : std::min<long long>(left, 50);
    pollfd fds[2] = {{wakeFd, POLLIN, 0}, {alsoWakeFd, POLLIN, 0}};
    ::poll(fds, 2, static_cast<int>(slice));  // negative descriptors are ignored by poll
    if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) return g_count.load() >= level;
  }
  return true;
}

}  // namespace

void Install() {
  for (auto& pipe : g_wakePipes)
    if (pipe[0] < 0 && ::pipe2(pipe, O_CLOEXEC | O_NONBLOCK) != 0) pipe[0] = pipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::sigaction(signal, &action, nullptr);
}

bool Requested() noexcept { return g_count.load() >= 1; }

bool Insisted() noexcept { return g_count.load() >= 2; }

// A library may have set SIGPIPE to be ignored; the closed pipe is then seen by its EPIPE alone.
void OutputClosed() noexcept { CountOutputClosed(); }

bool WaitFor(std::chrono::milliseconds duration, int alsoWakeFd) { return WaitForLevel(1, duration, alsoWakeFd); }

bool WaitForInsisted(std::chrono::milliseconds duration, int alsoWakeFd) {
  return WaitForLevel(2, duration, alsoWakeFd);
}

}  // namespace naru::cli::interrupt
