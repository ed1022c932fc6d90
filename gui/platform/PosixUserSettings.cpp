#include "gui/UserSettings.h"

namespace naru::gui {

std::unique_ptr<QSettings> UserSettings() {
  // Named outright, not through the application's names, so that the folder is the one beside
  // firmware.conf whatever the application object was called.
  return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("naru"),
                                     QStringLiteral("naru-configurator"));
}

}  // namespace naru::gui
