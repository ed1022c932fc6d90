#include "app/DesktopIdentity.h"

#include <QApplication>
#include <QDirIterator>

namespace naru::app {

QIcon ApplicationIcon() {
  // The resources hold the same PNG sizes that are installed into the hicolor theme, one folder
  // per size ("16x16/apps/naru-configurator.png"); a bitmap per size needs no SVG plugin.
  QIcon icon;
  QDirIterator sizes(QStringLiteral(":/icons"), QDir::Dirs | QDir::NoDotAndDotDot);
  while (sizes.hasNext()) {
    const QString file = sizes.next() + QStringLiteral("/apps/") + kDesktopId + QStringLiteral(".png");
    if (QFile::exists(file)) icon.addFile(file);
  }
  return icon;
}

void ApplyDesktopIdentity() {
  QApplication::setApplicationName(kDesktopId);
  QGuiApplication::setDesktopFileName(kDesktopId);
  QApplication::setWindowIcon(ApplicationIcon());
}

}  // namespace naru::app
