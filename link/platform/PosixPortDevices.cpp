// Port devices on Linux: a fixed table of device nodes, USB adapters first because that is what
// technicians use.
#include <sys/stat.h>

#include "link/platform/PortDevices.h"

namespace naru {

std::optional<std::string> SystemPortDevice(int number) {
  struct Range {
    int first;
    int last;
    const char* prefix;
  };
  constexpr Range table[] = {
      {1, 64, "/dev/ttyUSB"}, {65, 128, "/dev/ttyACM"}, {129, 160, "/dev/ttyS"}, {161, 255, "/dev/ttyAMA"}};
  for (const Range& r : table)
    if (number >= r.first && number <= r.last) return r.prefix + std::to_string(number - r.first);
  return std::nullopt;
}

bool DeviceExists(const std::string& device) {
  struct stat status {};
  // stat follows the folder's link: a link to an adapter that was unplugged leads nowhere.
  return ::stat(device.c_str(), &status) == 0;
}

}  // namespace naru
