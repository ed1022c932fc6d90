#include "cli/Interrupt.h"

#include <algorithm>
#include <atomic>

#include "cli/platform/InterruptSignals.h"
#include "cli/platform/WakePipe.h"

namespace naru::cli::interrupt {

namespace {

std::atomic<int> g_count{0};
std::atomic<bool> g_outputClosed{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "kept from a signal handler");
// One wake pipe per level (the first interrupt, the second), each poked once when its level is
// reached, so that a waiting thread wakes at once, even when the signal arrives between the check
// and the start of the wait. Once poked they stay ready.
platform::WakePipe g_wakePipes[2];

void Count() noexcept {
  const int level = g_count.fetch_add(1) + 1;
  if (level > 2) return;
  platform::Poke(g_wakePipes[level - 1].poke);
}

/// Counts as one interrupt, once however often it happens: a write to a closed pipe raises
/// SIGPIPE and fails with EPIPE, and either may be seen first.
void CountOutputClosed() noexcept {
  if (!g_outputClosed.exchange(true)) Count();
}

bool WaitForLevel(int level, std::chrono::milliseconds duration, int alsoWakeFd) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + duration;
  const int wakeEnd = g_wakePipes[level - 1].wait;
  while (g_count.load() < level) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    // Without the wake pipe (it could not be made), wait in short slices to see the count soon.
    const long long slice = wakeEnd >= 0 ? std::min<long long>(left, 60'000) : std::min<long long>(left, 50);
    const unsigned ready = platform::WaitReady({wakeEnd, alsoWakeFd}, std::chrono::milliseconds(slice));
    if ((ready & 2U) != 0) return g_count.load() >= level;
  }
  return true;
}

}  // namespace

void Install() {
  for (auto& pipe : g_wakePipes)
    if (pipe.wait < 0) (void)platform::OpenWakePipe(pipe);
  platform::InstallInterruptHandlers(Count, CountOutputClosed);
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
