#include <windows.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

#include "cli/platform/WakePipe.h"

namespace naru::cli::platform {
namespace {

// A wake pipe is a manual-reset event: set once, it stays set. Its two ends are the same slot of
// this table, which outlives every thread that pokes or waits. Room for a session on every port
// (COM1..COM255) and then some; past it a waiter falls back to short slices.
std::mutex g_mutex;
std::array<HANDLE, 512> g_events{};

HANDLE EventAt(int end) {
  if (end < 0 || end >= static_cast<int>(g_events.size())) return nullptr;
  std::lock_guard lock(g_mutex);
  return g_events[static_cast<std::size_t>(end)];
}

}  // namespace

bool OpenWakePipe(WakePipe& pipe) {
  pipe = {};
  const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (event == nullptr) return false;
  std::lock_guard lock(g_mutex);
  const auto free = std::find(g_events.begin(), g_events.end(), nullptr);
  if (free == g_events.end()) {
    ::CloseHandle(event);
    return false;
  }
  *free = event;
  const int slot = static_cast<int>(free - g_events.begin());
  pipe = {slot, slot};
  return true;
}

void CloseWakePipe(WakePipe& pipe) {
  if (pipe.wait >= 0 && pipe.wait < static_cast<int>(g_events.size())) {
    std::lock_guard lock(g_mutex);
    HANDLE& event = g_events[static_cast<std::size_t>(pipe.wait)];
    if (event != nullptr) ::CloseHandle(event);
    event = nullptr;
  }
  pipe = {};
}

void Poke(int pokeEnd) noexcept {
  if (const HANDLE event = EventAt(pokeEnd)) (void)::SetEvent(event);
}

unsigned WaitReady(std::initializer_list<int> ends, std::chrono::milliseconds timeout) {
  std::vector<HANDLE> events;
  std::vector<unsigned> bits;
  unsigned bit = 1;
  for (const int end : ends) {
    if (const HANDLE event = EventAt(end)) {
      events.push_back(event);
      bits.push_back(bit);
    }
    bit <<= 1;
  }
  const auto ms = static_cast<DWORD>(std::clamp<long long>(timeout.count(), 0, 60'000));
  if (events.empty()) {
    ::Sleep(ms);  // nothing to watch: the wait is its time limit alone
    return 0;
  }
  const DWORD result = ::WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), FALSE, ms);
  if (result >= WAIT_OBJECT_0 + events.size()) return 0;
  // The first one set; the others that are set as well count too.
  unsigned ready = 0;
  for (std::size_t i = 0; i < events.size(); ++i)
    if (::WaitForSingleObject(events[i], 0) == WAIT_OBJECT_0) ready |= bits[i];
  return ready;
}

}  // namespace naru::cli::platform
