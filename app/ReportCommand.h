#pragma once
// "Installation report...": asks for the technician's note and a PDF file, then writes the report
// of what the window shows on a thread of its own, and says where it went or why it did not.
#include <QDialog>
#include <QObject>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "gui/FileDialogs.h"
#include "gui/MessageBoxes.h"
#include "report/core/ReportContent.h"

class QPlainTextEdit;

namespace naru::app {

/// The dialog that asks for the note: one multi-line edit, OK and Cancel.
class ReportNoteDialog final : public QDialog {
 public:
  explicit ReportNoteDialog(QWidget* parent);
  [[nodiscard]] QString note() const;
  /// The control with the given id (objectName), or null.
  [[nodiscard]] QWidget* Control(int id) const;

 private:
  QPlainTextEdit* note_;
};

/// The path a report is written to: the chosen one with ".pdf" added unless it ends in it.
[[nodiscard]] QString ReportPdfPath(const QString& chosen);

/// Runs the command for `window`: `sources` holds what the window shows (records, form texts,
/// language, port); the note, the date and the user are added here. Returns at once after the
/// dialogs; the PDF is written off the window thread and the result is shown when it is done.
void RunInstallationReport(QWidget* window, gui::IMessageBoxes& messages, gui::IFileDialogs& files,
                           report::ReportSources sources);

/// One report being written: a child of the window, so that the window's end waits for the
/// writing thread (rendering and one file write) rather than leaving it behind.
class ReportWriting final : public QObject {
 public:
  /// Starts gathering and writing the report of `sources` to `path`.
  ReportWriting(QWidget* window, gui::IMessageBoxes& messages, std::string path, report::ReportSources sources);
  ~ReportWriting() override;

 protected:
  /// Shows the outcome once the writing thread has posted its wake-up.
  bool event(QEvent* event) override;

 private:
  struct Outcome {
    bool ok = false;
    int pages = 0;
    std::string error;
  };

  QWidget* window_;
  gui::IMessageBoxes& messages_;
  const std::string path_;
  // The outcome travels under this mutex, not inside Qt's posted event, so that the hand-over
  // between the threads is ours to see and to check.
  std::mutex mutex_;
  std::optional<Outcome> outcome_;
  std::thread thread_;
};

}  // namespace naru::app
