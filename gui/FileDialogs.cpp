#include "gui/FileDialogs.h"

#include <QFileDialog>

namespace naru::gui {

std::optional<QString> QtFileDialogs::SaveFileName(QWidget* parent, const QString& filter) {
  // QFileDialog asks before replacing an existing file unless told not to.
  const QString path = QFileDialog::getSaveFileName(parent, QString(), QString(), filter);
  if (path.isEmpty()) return std::nullopt;
  return path;
}

std::optional<QString> QtFileDialogs::OpenFileName(QWidget* parent, const QString& filter) {
  const QString path = QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
  if (path.isEmpty()) return std::nullopt;
  return path;
}

}  // namespace naru::gui
