// The umask on Linux, from /proc/self/status.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "link/platform/ProcessUmask.h"

namespace naru::platform {

namespace {

constexpr mode_t kPrivateMask = 077;

}  // namespace

mode_t ProcessUmask() {
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kPrivateMask;
  char buffer[4096];
  std::size_t size = 0;
  while (size < sizeof buffer) {
    const ssize_t n = ::read(fd, buffer + size, sizeof buffer - size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    size += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // Only whole lines: a line cut off by the buffer's end could look like a shorter mask. (The
  // line comes second, after Name, so in practice it is always whole.)
  const std::string_view text(buffer, size);
  const std::size_t lastNewline = text.rfind('\n');
  return UmaskFromStatus(lastNewline == std::string_view::npos ? std::string_view() : text.substr(0, lastNewline + 1),
                         kPrivateMask);
}

}  // namespace naru::platform
