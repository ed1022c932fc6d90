#include "gui/FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

#include "gui/UserSettings.h"

namespace naru::gui {
namespace {

QString FolderKey(FileKind kind) {
  const std::string_view name = FileKindName(kind);
  return QStringLiteral("folders/") + QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

/// The folder last used for `kind` when it still exists, else the home folder. Never empty: Qt
/// would then start in the folder of whichever dialog ran last, of any kind.
QString StartFolder(FileKind kind) {
  const QString folder = UserSettings()->value(FolderKey(kind)).toString();
  return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

void RememberFolder(FileKind kind, const QString& chosenFile) {
  UserSettings()->setValue(FolderKey(kind), QFileInfo(chosenFile).absolutePath());
}

std::optional<QString> Run(QWidget* parent, const QString& filter, FileKind kind, QFileDialog::AcceptMode mode) {
  QFileDialog dialog(parent, QString(), StartFolder(kind), filter);
  dialog.setAcceptMode(mode);
  // QFileDialog asks before replacing an existing file unless told not to.
  dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QString path = dialog.selectedFiles().constFirst();
  if (path.isEmpty()) return std::nullopt;
  RememberFolder(kind, path);
  return path;
}

}  // namespace

FileKind KindOfFilter(const QString& filter) {
  static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
  for (auto it = pattern.globalMatch(filter); it.hasNext();) {
    const QString suffix = it.next().captured(1).toLower();
    if (suffix == QLatin1String("kcfg")) return FileKind::Profile;
    if (suffix == QLatin1String("kctf")) return FileKind::CalibrationTable;
    if (suffix == QLatin1String("hex")) return FileKind::Firmware;
    if (suffix == QLatin1String("pdf")) return FileKind::Report;
  }
  return FileKind::Other;  // a CSV alone says nothing about what it holds
}

std::string_view FileKindName(FileKind kind) {
  switch (kind) {
    case FileKind::Profile: return "profile";
    case FileKind::CalibrationTable: return "calibrationTable";
    case FileKind::Firmware: return "firmware";
    case FileKind::Report: return "report";
    case FileKind::Recording: return "recording";
    case FileKind::JobLogExport: return "jobLogExport";
    case FileKind::Other: return "other";
  }
  return "other";
}

std::optional<QString> QtFileDialogs::SaveFileName(QWidget* parent, const QString& filter, FileKind kind) {
  return Run(parent, filter, kind, QFileDialog::AcceptSave);
}

std::optional<QString> QtFileDialogs::OpenFileName(QWidget* parent, const QString& filter, FileKind kind) {
  return Run(parent, filter, kind, QFileDialog::AcceptOpen);
}

}  // namespace naru::gui
