#include <QStandardPaths>

#include "gui/UserSettings.h"

namespace naru::gui {

std::unique_ptr<QSettings> UserSettings() {
  // A file in the user's local application data folder (%LOCALAPPDATA%\naru), beside the job log,
  // rather than the registry: the settings stay on this machine and are one file to look at.
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return std::make_unique<QSettings>(folder + QStringLiteral("/naru/naru-configurator.ini"), QSettings::IniFormat);
}

}  // namespace naru::gui
