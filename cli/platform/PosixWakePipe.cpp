#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "cli/platform/WakePipe.h"

namespace naru::cli::platform {

bool OpenWakePipe(WakePipe& pipe) {
  int fds[2] = {-1, -1};
  // Non-blocking: nobody reads it, and a poke of a full pipe must not stop a signal handler.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    pipe = {};
    return false;
  }
  pipe = {fds[0], fds[1]};
  return true;
}

void CloseWakePipe(WakePipe& pipe) {
  for (const int fd : {pipe.wait, pipe.poke})
    if (fd >= 0) ::close(fd);
  pipe = {};
}

void Poke(int pokeEnd) noexcept {
  if (pokeEnd < 0) return;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(pokeEnd, &byte, 1);
}

unsigned WaitReady(std::initializer_list<int> ends, std::chrono::milliseconds timeout) {
  std::vector<pollfd> fds;
  for (const int fd : ends) fds.push_back({fd, POLLIN, 0});  // negative descriptors are ignored by poll
  const long long ms = std::clamp<long long>(timeout.count(), 0, 60'000);
  if (::poll(fds.data(), fds.size(), static_cast<int>(ms)) <= 0) return 0;
  unsigned ready = 0;
  for (std::size_t i = 0; i < fds.size(); ++i)
    if (fds[i].revents != 0) ready |= 1U << i;
  return ready;
}

}  // namespace naru::cli::platform
