#pragma once
// The services of a main window for the tests and benchmarks that open one (no GoogleTest here:
// the benchmarks include it too).
#include <string>

#include "app/KevoSensorMain.h"
#include "link/SensorLink.h"

namespace naru::test {

/// The services of a main window on `link` whose message boxes, file dialogs, secret store and
/// profile folder are the caller's; everything else as the program sets it.
[[nodiscard]] inline app::MainWindowServices WindowServices(SensorLink& link, gui::IMessageBoxes& messages,
                                                            gui::IFileDialogs& files, app::ISecretStore& secrets,
                                                            const std::string& profileDir) {
  app::MainWindowServices services;
  services.link = &link;
  services.messages = &messages;
  services.files = &files;
  services.secrets = &secrets;
  services.profileDir = profileDir;
  return services;
}

}  // namespace naru::test
