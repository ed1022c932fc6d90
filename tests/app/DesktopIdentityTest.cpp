// The window names itself to the desktop as its desktop entry says: the entry that the desktop
// file name points at exists, its window class and icon match the application's, and the icon
// that every window gets carries each size that the icon theme is given.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QMap>
#include <QTextStream>

#include "app/DesktopIdentity.h"
#include "tests/support/GuiTestSupport.h"

namespace naru::app {
namespace {

/// The "Key=value" lines of the [Desktop Entry] group.
QMap<QString, QString> ReadDesktopEntry(const QString& path) {
  QMap<QString, QString> keys;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return keys;
  QTextStream in(&file);
  QString group;
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      group = line;
    } else if (group == QStringLiteral("[Desktop Entry]") && line.contains(QLatin1Char('='))) {
      const auto at = line.indexOf(QLatin1Char('='));
      keys.insert(line.left(at).trimmed(), line.mid(at + 1).trimmed());
    }
  }
  return keys;
}

TEST(DesktopIdentity, MatchesTheInstalledDesktopEntry) {
  test::EnsureApplication();
  ApplyDesktopIdentity();

  const QString entryPath =
      QStringLiteral(NARU_PACKAGING_DIR "/") + QGuiApplication::desktopFileName() + QStringLiteral(".desktop");
  const QMap<QString, QString> entry = ReadDesktopEntry(entryPath);
  ASSERT_FALSE(entry.isEmpty()) << entryPath.toStdString();
  // Qt names the window's X11 class after the application name.
  EXPECT_EQ(entry.value(QStringLiteral("StartupWMClass")), QApplication::applicationName());
  EXPECT_EQ(entry.value(QStringLiteral("Icon")), QGuiApplication::desktopFileName());
  EXPECT_EQ(entry.value(QStringLiteral("Exec")), QStringLiteral(NARU_CONFIGURATOR_NAME));
}

TEST(DesktopIdentity, WindowIconHasEveryThemeSize) {
  test::EnsureApplication();
  ApplyDesktopIdentity();

  const QIcon icon = QApplication::windowIcon();
  const QList<QSize> sizes = icon.availableSizes();
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    EXPECT_TRUE(sizes.contains(QSize(size, size)));
    // The bitmap itself loads (a broken or missing resource gives a null pixmap).
    EXPECT_EQ(icon.pixmap(QSize(size, size)).size(), QSize(size, size));
  }
}

}  // namespace
}  // namespace naru::app
