/*
 * Saves a window's position and size under per-window keys in the user settings and restores them,
 * moving the window only when its saved title strip would land on a screen present now.
 */
#include "app/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "gui/UserSettings.h"

namespace naru::app {
namespace {

/// The part of a frame that must be on a screen: a strip as tall as a title bar, and wide enough
/// to take hold of.
constexpr int kTitleStripHeight = 24;
constexpr int kGripWidth = 64;
constexpr int kGripHeight = 8;

QString PlaceKey(const QString& key) { return QStringLiteral("windows/") + key + QStringLiteral("/place"); }
QString SizeKey(const QString& key) { return QStringLiteral("windows/") + key + QStringLiteral("/size"); }

}  // namespace

// A screen counts when its overlap with the top 24 pixels of the frame is at least 8 pixels tall
// and as wide as the grip: 64, or the frame's width if that is narrower. A 400-wide frame at x
// 1900, on a screen ending at 1920, overlaps only 20 pixels, which is too narrow.
bool ReachableOnScreens(const QRect& frame, const QList<QRect>& screens) {
  const QRect titleStrip(frame.topLeft(), QSize(frame.width(), kTitleStripHeight));
  const int gripWidth = std::min(kGripWidth, frame.width());
  return std::any_of(screens.begin(), screens.end(), [&](const QRect& screen) {
    const QRect visible = screen.intersected(titleStrip);
    return visible.width() >= gripWidth && visible.height() >= kGripHeight;
  });
}

void SavePlacement(const QWidget& window, const QString& key) {
  const auto settings = gui::UserSettings();
  settings->setValue(PlaceKey(key), window.pos());
  settings->setValue(SizeKey(key), window.size());
}

void RestorePlacement(QWidget& window, const QString& key) {
  const auto settings = gui::UserSettings();
  const QVariant place = settings->value(PlaceKey(key));
  const QSize size = settings->value(SizeKey(key)).toSize();
  // Equal minimum and maximum sizes mean a fixed-size window, whose saved size is not applied.
  const bool resizable = window.minimumSize() != window.maximumSize();
  if (resizable && size.isValid())
    window.resize(size.expandedTo(window.minimumSizeHint()).expandedTo(window.minimumSize()));
  if (!place.isValid()) return;
  QList<QRect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) screens.append(screen->availableGeometry());
  // The frame tested uses the restored size when one was applied, otherwise the window's current
  // frame size.
  const QRect frame(place.toPoint(), resizable && size.isValid() ? window.size() : window.frameGeometry().size());
  if (ReachableOnScreens(frame, screens)) window.move(place.toPoint());
}

}  // namespace naru::app
