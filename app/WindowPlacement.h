#pragma once
// Where a window was and how big, kept in the user's settings between runs.
#include <QList>
#include <QRect>
#include <QString>

class QWidget;

namespace naru::app {

/// Keeps `window`'s place (its frame's top-left corner) and size under `key`.
void SavePlacement(const QWidget& window, const QString& key);
/// Puts a window that has not been shown yet where SavePlacement left it: its size when it can be
/// resized, and its place when a screen shows it now. A place that is off every screen (a
/// monitor that has gone) is ignored, and the window opens where it would without one.
void RestorePlacement(QWidget& window, const QString& key);

/// True when enough of the top of `frame` (where its title bar is) lies on one of `screens` to
/// grab it and drag it.
[[nodiscard]] bool ReachableOnScreens(const QRect& frame, const QList<QRect>& screens);

}  // namespace naru::app
