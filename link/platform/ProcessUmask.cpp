/*
 * Finds the first "Umask:" line in a /proc status text and parses its octal value.
 */
#include "link/platform/ProcessUmask.h"

namespace naru::platform {

mode_t UmaskFromStatus(std::string_view status, mode_t fallback) {
  constexpr std::string_view kKey = "Umask:";
  for (std::size_t at = 0; at < status.size();) {
    const std::size_t end = status.find('\n', at);
    const std::string_view line = status.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    // Moves past the newline, or to the end when the last line has none.
    at = end == std::string_view::npos ? status.size() : end + 1;
    if (!line.starts_with(kKey)) continue;
    std::size_t i = kKey.size();
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    mode_t mask = 0;
    std::size_t digits = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '7'; ++i, ++digits)
      mask = static_cast<mode_t>(mask * 8U + static_cast<mode_t>(line[i] - '0'));
    // The first "Umask:" line decides: one to four octal digits with nothing after them, so
    // "Umask:\t0022" gives 022, while "Umask: 0022x" or a bare "Umask:" gives fallback.
    if (digits == 0 || digits > 4 || i != line.size()) return fallback;
    // Keeps only the permission bits: "7777" gives 0777.
    return mask & 0777;
  }
  return fallback;
}

}  // namespace naru::platform
