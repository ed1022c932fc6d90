#pragma once
// How the window program names itself to the desktop: the application name (which becomes the
// window's class, matched by the desktop entry's StartupWMClass), the desktop entry it belongs to
// and its icon.
#include <QIcon>
#include <QString>

namespace naru::app {

/// The application name and the desktop entry's file name without ".desktop".
inline const QString kDesktopId = QStringLiteral("naru-configurator");

/// The program's icon in every size that the icon theme gets, from the program's resources.
[[nodiscard]] QIcon ApplicationIcon();

/// Sets the application name, the desktop file name and the icon of every window. Needs the
/// QApplication.
void ApplyDesktopIdentity();

}  // namespace naru::app
