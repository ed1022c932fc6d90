#include "gui/FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <memory>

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

/// A save dialog that gives the chosen name the suffix that the file will have before it asks
/// whether to replace an existing file, so that the question is about the file that is written
/// ("report" in a folder that holds report.pdf asks about report.pdf).
class SaveDialog final : public QFileDialog {
 public:
  SaveDialog(QWidget* parent, const QString& folder, const QString& filter)
      : QFileDialog(parent, QString(), folder, filter), suffix_(SaveSuffix(filter)) {
    // A native dialog adds it itself to a name without any suffix.
    if (!suffix_.isEmpty()) setDefaultSuffix(suffix_);
  }

  void accept() override {
    const QStringList chosen = selectedFiles();
    if (!suffix_.isEmpty() && !chosen.isEmpty()) {
      const QString& path = chosen.constFirst();
      if (!QFileInfo(path).isDir() && !path.endsWith(QLatin1Char('.') + suffix_, Qt::CaseInsensitive))
        selectFile(path + QLatin1Char('.') + suffix_);
    }
    QFileDialog::accept();  // asks before replacing, about the name with its suffix
  }

 private:
  QString suffix_;
};

std::optional<QString> Run(QWidget* parent, const QString& filter, FileKind kind, QFileDialog::AcceptMode mode) {
  std::unique_ptr<QFileDialog> owned =
      mode == QFileDialog::AcceptSave ? std::make_unique<SaveDialog>(parent, StartFolder(kind), filter)
                                      : std::make_unique<QFileDialog>(parent, QString(), StartFolder(kind), filter);
  QFileDialog& dialog = *owned;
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

QString SaveSuffix(const QString& filter) {
  static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
  const QRegularExpressionMatch first = pattern.match(filter);
  return first.hasMatch() ? first.captured(1).toLower() : QString();
}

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
