#include "link/PortList.h"

#include <sys/stat.h>

#include <algorithm>

#include "link/PortNames.h"

namespace naru {

namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::vector<int>> ParsePortList(std::string_view text, std::string& error) {
  std::vector<bool> chosen(kLastPort + 1, false);
  for (std::string_view rest = text;;) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = Trimmed(rest.substr(0, comma));
    if (item.empty()) {
      error = "the port list '" + std::string(text) + "' has an empty item";
      return std::nullopt;
    }
    const std::size_t dash = item.find('-');
    const std::optional<int> first = PortNumber(Trimmed(item.substr(0, dash)));
    const std::optional<int> last = dash == std::string_view::npos ? first : PortNumber(Trimmed(item.substr(dash + 1)));
    if (!first || !last) {
      error = "'" + std::string(item) + "' is not a port name COM1..COM255 or a range such as COM3-COM8";
      return std::nullopt;
    }
    if (*last < *first) {
      error = "the range '" + std::string(item) + "' runs backwards";
      return std::nullopt;
    }
    for (int n = *first; n <= *last; ++n) chosen[static_cast<std::size_t>(n)] = true;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  std::vector<int> ports;
  for (int n = kFirstPort; n <= kLastPort; ++n)
    if (chosen[static_cast<std::size_t>(n)]) ports.push_back(n);
  return ports;
}

std::vector<int> PresentPorts() {
  std::vector<int> ports;
  for (int n = kFirstPort; n <= kLastPort; ++n) {
    const std::optional<std::string> device = PortDevicePath(PortName(n));
    struct stat info {};
    // stat follows the folder's link: a link to an adapter that was unplugged leads nowhere.
    if (device && ::stat(device->c_str(), &info) == 0) ports.push_back(n);
  }
  return ports;
}

}  // namespace naru
