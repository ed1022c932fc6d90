#pragma once
// File dialogs behind an interface of ours, so that tests can answer them. Each kind of file
// starts in the folder where a file of that kind was last chosen.
#include <QString>
#include <optional>
#include <string_view>

class QWidget;

namespace naru::gui {

/// The kinds of file whose folders are remembered apart.
enum class FileKind {
  Profile,           ///< settings profile (.kcfg)
  CalibrationTable,  ///< calibration table (.kctf or .csv)
  Firmware,          ///< firmware image (.hex)
  Report,            ///< installation report (.pdf)
  Recording,         ///< recorded readings (.csv)
  JobLogExport,      ///< job log export (.csv)
  Other,             ///< anything else
};

/// The kind that a filter names by its patterns: *.kcfg, *.kctf, *.hex or *.pdf. A filter of
/// plain *.csv may be a table, a recording or an export, so it is Other: such callers pass the
/// kind.
[[nodiscard]] FileKind KindOfFilter(const QString& filter);
/// The suffix that a save with `filter` gives its file: the first pattern's ("pdf" for
/// "PDF (*.pdf);;All Files (*)"), in lower case; empty when the filter names none.
[[nodiscard]] QString SaveSuffix(const QString& filter);
/// The kind's name in the settings ("profile", "calibrationTable", ...).
[[nodiscard]] std::string_view FileKindName(FileKind kind);

class IFileDialogs {
 public:
  virtual ~IFileDialogs() = default;
  /// A save dialog that asks before replacing an existing file, starting in the kind's folder;
  /// nothing when cancelled. The name it returns ends with the filter's first suffix
  /// (SaveSuffix), added before the question, so that the question is about the file written.
  virtual std::optional<QString> SaveFileName(QWidget* parent, const QString& filter, FileKind kind) = 0;
  /// An open dialog for an existing file, starting in the kind's folder; nothing when cancelled.
  virtual std::optional<QString> OpenFileName(QWidget* parent, const QString& filter, FileKind kind) = 0;

  /// The same, with the kind that the filter names.
  std::optional<QString> SaveFileName(QWidget* parent, const QString& filter) {
    return SaveFileName(parent, filter, KindOfFilter(filter));
  }
  std::optional<QString> OpenFileName(QWidget* parent, const QString& filter) {
    return OpenFileName(parent, filter, KindOfFilter(filter));
  }
};

/// The production form: QFileDialog, with the last folder of each kind kept in the user's
/// settings (gui::UserSettings).
class QtFileDialogs final : public IFileDialogs {
 public:
  using IFileDialogs::OpenFileName;
  using IFileDialogs::SaveFileName;
  std::optional<QString> SaveFileName(QWidget* parent, const QString& filter, FileKind kind) override;
  std::optional<QString> OpenFileName(QWidget* parent, const QString& filter, FileKind kind) override;
};

}  // namespace naru::gui
