#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>

#include "app/platform/DesktopSession.h"
#include "link/Trace.h"

namespace naru::app {

// A Windows session always has its desktop.
bool DisplayAvailable() { return true; }

// Windows has none of the window's fonts (Liberation Sans, Liberation Mono, DejaVu Sans); the
// installer puts them beside the program, so the layout has the metrics it was drawn with.
void LoadProgramFonts() {
  const QDir fonts(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
  for (const QString& name : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files)) {
    if (QFontDatabase::addApplicationFont(fonts.filePath(name)) < 0)
      NARU_TRACEF("Font %s could not be loaded\r\n", name.toUtf8().constData());
  }
}

}  // namespace naru::app
