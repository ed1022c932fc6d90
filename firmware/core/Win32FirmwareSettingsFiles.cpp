// Where the firmware settings file is looked for on Windows: the user's roaming application data
// folder, then the machine's program data folder (where an administrator puts one for every user).
#include "firmware/core/FirmwareSettings.h"
#include "link/platform/ProcessEnvironment.h"

namespace naru {

FirmwareSettingsSources DefaultFirmwareSettingsSources() {
  FirmwareSettingsSources sources;
  for (const char* folder : {"APPDATA", "PROGRAMDATA"})
    if (auto path = platform::EnvironmentText(folder); path && !path->empty())
      sources.files.push_back(*path + "\\naru\\firmware.conf");
  return sources;
}

}  // namespace naru
