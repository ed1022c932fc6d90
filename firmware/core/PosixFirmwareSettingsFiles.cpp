// Where the firmware settings file is looked for on Linux: the user's configuration folder, then
// the machine's.
#include <cstdlib>

#include "firmware/core/FirmwareSettings.h"

namespace naru {

FirmwareSettingsSources DefaultFirmwareSettingsSources() {
  FirmwareSettingsSources sources;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/')
    sources.files.push_back(std::string(xdg) + "/naru/firmware.conf");
  else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    sources.files.push_back(std::string(home) + "/.config/naru/firmware.conf");
  sources.files.push_back("/etc/naru/firmware.conf");
  return sources;
}

}  // namespace naru
