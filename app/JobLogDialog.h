#pragma once
// The job log view: every write to a sensor, by the window or naructl, newest first, filtered by
// serial number and by days, and exported as naructl exports it. The database is read and the
// export written on a worker thread; the window thread only shows what comes back.
#include <QDialog>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/JobLogReader.h"
#include "app/WindowWorker.h"
#include "gui/FileDialogs.h"
#include "gui/MessageBoxes.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTableView;
class QTimer;

namespace naru::joblog {
class JobLog;
}

namespace naru::app {

class JobChangesModel;
class JobLogModel;

class JobLogDialog final : public QDialog {
 public:
  /// Shows the log that `log` writes (none: says that no log is kept). `log` must outlive the
  /// dialog; closing only hides it.
  JobLogDialog(joblog::JobLog* log, gui::IMessageBoxes& messages, gui::IFileDialogs& files, QWidget* parent);
  /// Waits for a read or export under way (which no longer waits for the window thread).
  ~JobLogDialog() override;

  /// Reads the entries again, once the job with `ticket` (from JobLog::Append; 0 for none) has
  /// been written.
  void Reload(std::uint64_t ticket = 0);
  /// Asks for a file and writes the entries shown to it as CSV.
  void Export();

  /// The control with the given id (objectName), or null.
  [[nodiscard]] QWidget* Control(int id) const;
  [[nodiscard]] const JobLogModel& model() const { return *model_; }
  /// The changes of the entry selected in the table.
  [[nodiscard]] const JobChangesModel& changesModel() const { return *changesModel_; }
  /// True from a Reload until its entries are shown.
  [[nodiscard]] bool Reading() const;
  /// True while an export is being written.
  [[nodiscard]] bool Exporting() const;

 protected:
  void showEvent(QShowEvent* event) override;
  /// Keeps the place whether the dialog is closed or goes with the window.
  void hideEvent(QHideEvent* event) override;

 private:
  /// The query of the filter fields; nothing, with the reason shown, when the serial number is
  /// not one.
  [[nodiscard]] std::optional<JobLogQuery> Query();
  void ShowContents(std::uint64_t generation, JobLogContents contents, bool filtered);
  void ShowEmpty(const QString& text);
  /// Shows the changes of the entry in the table's current row (none without one).
  void ShowChangesOfCurrent();
  /// Makes the entry with `id` current, or the newest when it is no longer shown.
  void SelectEntry(std::int64_t id);
  void OnExported(const QString& path, std::size_t entries, const std::string& error);

  joblog::JobLog* log_;
  gui::IMessageBoxes& messages_;
  gui::IFileDialogs& files_;
  bool placed_ = false;
  std::uint64_t generation_ = 0;  ///< the number of the latest read (from 1); older answers are dropped
  std::uint64_t shown_ = 0;       ///< the number of the read whose entries are shown
  bool exporting_ = false;

  QLineEdit* serial_ = nullptr;
  QDateEdit* from_ = nullptr;
  QDateEdit* to_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QSplitter* entries_ = nullptr;  ///< the table above the changes of its current entry
  QTableView* table_ = nullptr;
  QTableView* changes_ = nullptr;
  QLabel* empty_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* export_ = nullptr;
  QTimer* typing_ = nullptr;  ///< reads once typing pauses, not at every key
  JobLogModel* model_ = nullptr;
  JobChangesModel* changesModel_ = nullptr;
  /// Destroyed first of the members, while the widgets still exist: no answer arrives after it.
  std::unique_ptr<WindowWorker> worker_;
};

}  // namespace naru::app
