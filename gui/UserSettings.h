#pragma once
// The window's own settings between runs (remembered folders, window places), in
// ~/.config/naru/naru-configurator.conf (Linux) or %LOCALAPPDATA%\naru\naru-configurator.ini
// (Windows). Tests point QSettings' user scope at a folder of their
// own (QSettings::setPath), so they never read or change the user's file.
#include <QSettings>
#include <memory>

namespace naru::gui {

/// The user's settings of the window program. Use on the window thread.
[[nodiscard]] std::unique_ptr<QSettings> UserSettings();

}  // namespace naru::gui
