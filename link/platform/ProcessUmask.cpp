#include "link/platform/ProcessUmask.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace naru::platform {

namespace {

constexpr mode_t kPrivateMask = 077;

}  // namespace

mode_t UmaskFromStatus(std::string_view status, mode_t fallback) {
  constexpr std::string_view kKey = "Umask:";
  for (std::size_t at = 0; at < status.size();) {
    const std::size_t end = status.find('\n', at);
    const std::string_view line = status.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? status.size() : end + 1;
    if (!line.starts_with(kKey)) continue;
    std::size_t i = kKey.size();
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    mode_t mask = 0;
    std::size_t digits = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '7'; ++i, ++digits)
      mask = static_cast<mode_t>(mask * 8U + static_cast<mode_t>(line[i] - '0'));
    if (digits == 0 || digits > 4 || i != line.size()) return fallback;
    return mask & 0777;
  }
  return fallback;
}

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
