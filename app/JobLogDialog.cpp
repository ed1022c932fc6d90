/*
 * Builds the job log dialog and keeps it in step with its filter fields. Showing it, Refresh, a
 * date change or a pause in typing calls Reload, which takes a new generation number, builds the
 * query and posts the read to the worker. The worker returns a closure that runs on the window
 * thread. ShowContents drops any answer whose generation is no longer the latest, then fills the
 * model, keeps the selected entry and shows either the tables or a message. Export takes the shown
 * entries as CSV and writes them on the same worker, reporting through OnExported.
 */
#include "app/JobLogDialog.h"

#include <QDateEdit>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "app/JobLogDialogIds.h"
#include "app/JobLogModel.h"
#include "app/WindowPlacement.h"
#include "joblog/JobLog.h"

namespace naru::app {
namespace {

// Each key in the serial field restarts the single-shot timer, so "1A2B" typed quickly causes one
// read, this long after the last key.
constexpr int kTypingPauseMs = 300;
const QString kPlacementKey = QStringLiteral("jobLog");
const QString kCsvFilter = QStringLiteral("CSV file (*.csv);;All Files (*)");
/// The lowest date of the date fields: it stands for "no limit" and shows as "any".
const QDate kNoLimit(2000, 1, 1);

// Control ids become objectName texts, so Control(1201) finds the serial field by the name "1201"
// that the constructor set.
QString Id(int id) { return QString::number(id); }

// The minimum and the starting date are both kNoLimit, so the field starts on its special value
// and shows "any" until a day is picked; Query then sets no limit.
QDateEdit* DayField(QWidget* parent, int id) {
  auto* field = new QDateEdit(parent);
  field->setObjectName(Id(id));
  field->setCalendarPopup(true);
  field->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  field->setMinimumDate(kNoLimit);
  field->setSpecialValueText(QStringLiteral("any"));
  field->setDate(kNoLimit);
  return field;
}

/// "YYYY-MM-DDT00:00:00Z", the start of a UTC day as the log writes times.
std::string DayStart(const QDate& day) {
  return day.toString(QStringLiteral("yyyy-MM-dd")).toStdString() + "T00:00:00Z";
}

// Uses the file system's encoding, the reverse of QFile::encodeName in Export.
QString PathText(const std::string& path) { return QFile::decodeName(path.c_str()); }

}  // namespace

JobLogDialog::JobLogDialog(joblog::JobLog* log, gui::IMessageBoxes& messages, gui::IFileDialogs& files, QWidget* parent)
    : QDialog(parent), log_(log), messages_(messages), files_(files) {
  setWindowTitle(QStringLiteral("Job Log"));
  setSizeGripEnabled(true);
  worker_ = std::make_unique<WindowWorker>(this);

  auto* filters = new QHBoxLayout;
  filters->addWidget(new QLabel(QStringLiteral("Serial ID"), this));
  serial_ = new QLineEdit(this);
  serial_->setObjectName(Id(IDC_JOBLOG_SERIAL));
  serial_->setMaxLength(8);
  serial_->setPlaceholderText(QStringLiteral("all sensors"));
  serial_->setClearButtonEnabled(true);
  filters->addWidget(serial_);
  filters->addWidget(new QLabel(QStringLiteral("From (UTC)"), this));
  from_ = DayField(this, IDC_JOBLOG_FROM);
  filters->addWidget(from_);
  filters->addWidget(new QLabel(QStringLiteral("To"), this));
  to_ = DayField(this, IDC_JOBLOG_TO);
  filters->addWidget(to_);
  filters->addStretch();

  model_ = new JobLogModel(this);
  table_ = new QTableView(this);
  table_->setObjectName(Id(IDC_JOBLOG_TABLE));
  table_->setModel(model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Tab leaves a list for the next control; the arrow keys go from entry to entry.
  table_->setTabKeyNavigation(false);
  changesModel_ = new JobChangesModel(this);
  changes_ = new QTableView(this);
  changes_->setObjectName(Id(IDC_JOBLOG_CHANGES));
  changes_->setModel(changesModel_);
  changes_->setSelectionBehavior(QAbstractItemView::SelectRows);
  changes_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  changes_->verticalHeader()->hide();
  changes_->horizontalHeader()->setStretchLastSection(true);
  changes_->setTabKeyNavigation(false);
  entries_ = new QSplitter(Qt::Vertical, this);
  entries_->addWidget(table_);
  entries_->addWidget(changes_);
  // Extra height goes two parts to the entries and one to their changes.
  entries_->setStretchFactor(0, 2);
  entries_->setStretchFactor(1, 1);
  empty_ = new QLabel(this);
  empty_->setObjectName(Id(IDC_JOBLOG_EMPTY));
  empty_->setTextFormat(Qt::PlainText);  // a path or a database's error is never markup
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setWordWrap(true);
  pages_ = new QStackedWidget(this);
  pages_->addWidget(entries_);
  pages_->addWidget(empty_);

  auto* buttons = new QHBoxLayout;
  status_ = new QLabel(this);
  status_->setObjectName(Id(IDC_JOBLOG_STATUS));
  buttons->addWidget(status_, 1);
  auto* refresh = new QPushButton(QStringLiteral("Refresh"), this);
  refresh->setObjectName(Id(IDC_JOBLOG_REFRESH));
  buttons->addWidget(refresh);
  export_ = new QPushButton(QStringLiteral("Export CSV…"), this);
  export_->setObjectName(Id(IDC_JOBLOG_EXPORT));
  buttons->addWidget(export_);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(Id(IDC_JOBLOG_CLOSE));
  close->setAutoDefault(false);
  buttons->addWidget(close);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(filters);
  layout->addWidget(pages_, 1);
  layout->addLayout(buttons);
  resize(760, 420);

  typing_ = new QTimer(this);
  typing_->setSingleShot(true);
  typing_->setInterval(kTypingPauseMs);
  connect(typing_, &QTimer::timeout, this, [this] { Reload(); });
  connect(serial_, &QLineEdit::textChanged, typing_, qOverload<>(&QTimer::start));
  connect(from_, &QDateEdit::dateChanged, this, [this] { Reload(); });
  connect(to_, &QDateEdit::dateChanged, this, [this] { Reload(); });
  connect(refresh, &QPushButton::clicked, this, [this] { Reload(); });
  // Any move of the current row, by mouse or arrow keys, refreshes the changes table.
  connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { ShowChangesOfCurrent(); });
  connect(export_, &QPushButton::clicked, this, &JobLogDialog::Export);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  // Until the first read answers, a message stands where the empty table would be.
  ShowEmpty(QStringLiteral("Reading the job log…"));
}

// Resetting the worker here, before the widgets are destroyed, waits for a posted read or export,
// so no answer closure can reach a widget that is gone.
JobLogDialog::~JobLogDialog() { worker_.reset(); }

QWidget* JobLogDialog::Control(int id) const { return findChild<QWidget*>(Id(id)); }

// A read is pending while the latest generation is not yet shown: generation_ 3 with shown_ 2
// means read 3 has not answered. A refused serial sets shown_ itself, so it reads as idle.
bool JobLogDialog::Reading() const { return shown_ != generation_; }

bool JobLogDialog::Exporting() const { return exporting_; }

void JobLogDialog::showEvent(QShowEvent* event) {
  if (!placed_) {
    placed_ = true;
    RestorePlacement(*this, kPlacementKey);
  }
  QDialog::showEvent(event);
  // Reads again at each show, so entries written while hidden appear.
  Reload();
}

void JobLogDialog::hideEvent(QHideEvent* event) {
  SavePlacement(*this, kPlacementKey);
  QDialog::hideEvent(event);
}

std::optional<JobLogQuery> JobLogDialog::Query() {
  JobLogQuery query;
  // Without a log the path stays empty, which ReadJobLog answers with NotKept.
  if (log_ != nullptr) query.path = log_->path();
  const QString serial = serial_->text().trimmed();
  if (!serial.isEmpty()) {
    const auto parsed = joblog::ParseSerial(serial.toStdString());
    if (!parsed) return std::nullopt;
    query.filter.serial = *parsed;
  }
  if (from_->date() != kNoLimit) query.filter.since = DayStart(from_->date());
  // The To day is inclusive: its limit is the start of the next day, so To day D gives before =
  // D+1 at 00:00:00Z and ReadJobLog drops entries at or after it.
  if (to_->date() != kNoLimit) query.before = DayStart(to_->date().addDays(1));
  return query;
}

void JobLogDialog::Reload(std::uint64_t ticket) {
  // A typing pause still pending would only repeat this read, so it is cancelled.
  typing_->stop();
  const std::uint64_t generation = ++generation_;
  const std::optional<JobLogQuery> query = Query();
  if (!query) {
    shown_ = generation;  // what a read still under way finds is not shown
    // Empties both tables and disables export, so nothing matching the previous filter stays on
    // screen or can be exported.
    model_->SetJobs({});
    ShowChangesOfCurrent();
    export_->setEnabled(false);
    ShowEmpty(QStringLiteral("A serial ID is 1 to 8 hexadecimal digits, as 1A2B3C4D."));
    status_->clear();
    return;
  }
  status_->setText(QStringLiteral("Reading the job log…"));
  // Lets an empty answer say that the filter matched nothing rather than that nothing is logged.
  const bool filtered = !query->filter.serial.empty() || !query->filter.since.empty() || !query->before.empty();
  // With ticket 0 the worker gets a null log and reads without waiting for any append.
  joblog::JobLog* log = ticket != 0 ? log_ : nullptr;
  worker_->Post([this, log, ticket, query = *query, generation, filtered]() -> std::function<void()> {
    // The window appends a job and goes on; its entry is in the database once the log's writer
    // has committed it.
    if (log != nullptr) (void)log->WaitFor(ticket);
    // A std::function must be copyable, so the contents sit behind a shared pointer and the
    // window-thread closure can still move the jobs into ShowContents without copying them.
    auto contents = std::make_shared<JobLogContents>(ReadJobLog(query));
    // Runs on the window thread, and only while the dialog (which owns the worker) exists.
    return [this, generation, contents, filtered] { ShowContents(generation, std::move(*contents), filtered); };
  });
}

void JobLogDialog::ShowContents(std::uint64_t generation, JobLogContents contents, bool filtered) {
  if (generation != generation_) return;  // a newer read is under way
  shown_ = generation;
  const QString path = PathText(log_ != nullptr ? log_->path() : std::string());
  const std::size_t count = contents.jobs.size();
  // Taken before the model reset, so the same entry can be made current again if it is still
  // listed.
  const std::int64_t selected = changesModel_->jobId();
  model_->SetJobs(std::move(contents.jobs));
  SelectEntry(selected);
  status_->setText(count == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(count));
  export_->setEnabled(contents.state == JobLogContents::State::Read && !Exporting());
  // NotKept and Failed clear the count, as nothing was read; NoFile leaves "0 entries" beside its
  // message; Read falls through to the tables.
  switch (contents.state) {
    case JobLogContents::State::NotKept:
      status_->clear();
      return ShowEmpty(
          QStringLiteral("No job log is kept: neither XDG_DATA_HOME nor HOME names a folder to keep it in."));
    case JobLogContents::State::NoFile:
      return ShowEmpty(QStringLiteral("No job has been logged yet.\n(%1 does not exist.)").arg(path));
    case JobLogContents::State::Failed:
      status_->clear();
      return ShowEmpty(QStringLiteral("The job log could not be opened: %1\n(%2)")
                           .arg(QString::fromStdString(contents.error), path));
    case JobLogContents::State::Read: break;
  }
  if (count == 0)
    return ShowEmpty(filtered ? QStringLiteral("No job matches the serial ID and dates.")
                              : QStringLiteral("No job has been logged yet."));
  pages_->setCurrentWidget(entries_);
  table_->resizeColumnsToContents();
  table_->horizontalHeader()->setStretchLastSection(true);
  changes_->resizeColumnsToContents();
}

void JobLogDialog::SelectEntry(std::int64_t id) {
  // Row 0, the newest entry, is used when no row has the id.
  int row = 0;
  for (int i = 0; i < model_->rowCount(); ++i) {
    if (model_->JobAt(i).id == id) {
      row = i;
      break;
    }
  }
  // With no rows no index is set, and ShowChangesOfCurrent clears the changes when no valid row is
  // current.
  if (model_->rowCount() > 0) table_->setCurrentIndex(model_->index(row, 0));
  ShowChangesOfCurrent();
}

void JobLogDialog::ShowChangesOfCurrent() {
  const QModelIndex current = table_->currentIndex();
  const bool valid = current.isValid() && current.row() < model_->rowCount();
  changesModel_->SetJob(valid ? &model_->JobAt(current.row()) : nullptr);
  changes_->resizeColumnsToContents();
  changes_->horizontalHeader()->setStretchLastSection(true);
}

void JobLogDialog::ShowEmpty(const QString& text) {
  empty_->setText(text);
  pages_->setCurrentWidget(empty_);
}

void JobLogDialog::Export() {
  // Ignores a second request while writing; the button is disabled then too.
  if (Exporting()) return;
  const std::optional<QString> chosen = files_.SaveFileName(this, kCsvFilter, gui::FileKind::JobLogExport);
  if (!chosen) return;
  const std::string path = QFile::encodeName(*chosen).toStdString();
  // The CSV and count are made here on the window thread, so the worker never touches the model
  // and the file holds exactly the entries shown at the click.
  const std::string csv = JobLogCsv(model_->jobs());
  const std::size_t entries = model_->jobs().size();
  exporting_ = true;
  export_->setEnabled(false);
  worker_->Post([this, path, csv, shownPath = *chosen, entries]() -> std::function<void()> {
    std::string error;
    // A failure without a message still gets one, since OnExported tells success by an empty
    // error.
    if (!WriteWholeFile(path, csv, error) && error.empty()) error = "not written";
    return [this, shownPath, entries, error] { OnExported(shownPath, entries, error); };
  });
}

void JobLogDialog::OnExported(const QString& path, std::size_t entries, const std::string& error) {
  exporting_ = false;
  export_->setEnabled(true);
  if (!error.empty()) {
    messages_.Show(
        this, QStringLiteral("Export"),
        QStringLiteral("The job log could not be written to %1:\n%2").arg(path, QString::fromStdString(error)),
        gui::MsgIcon::Error, gui::MsgButtons::Ok);
    return;
  }
  messages_.Show(this, QStringLiteral("Export"),
                 (entries == 1 ? QStringLiteral("1 entry was") : QStringLiteral("%1 entries were").arg(entries)) +
                     QStringLiteral(" written to %1.").arg(path),
                 gui::MsgIcon::Information, gui::MsgButtons::Ok);
}

}  // namespace naru::app
