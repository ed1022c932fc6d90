/*
 * Turns job log entries into two read-only table models: JobLogModel shows one row per entry,
 * newest first, over a list kept oldest first, and JobChangesModel shows the changes of one entry
 * as rows. The dialog resets the first with SetJobs after each read and the second with SetJob
 * whenever the current row changes. ChangesText makes the one-line summary shown in the entries'
 * last column.
 */
#include "app/JobLogModel.h"

#include <QStringList>

namespace naru::app {
namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

QString ChangesText(const joblog::Job& job) {
  QStringList parts;
  const auto shown = [](const std::string& value) {
    // An empty value shows as "(empty)", so a cleared setting is not a blank after the colon.
    return value.empty() ? QStringLiteral("(empty)") : QString::fromStdString(value);
  };
  for (const joblog::Change& change : job.changes) {
    const QString state =
        change.state.empty() || change.state == "written" ? QString() : QStringLiteral(" (%1)").arg(Text(change.state));
    // A password change shows no values, only that it happened.
    if (change.group == "Password") parts << QStringLiteral("password changed") + state;
    else
      parts << Text(change.name) + QStringLiteral(": ") + shown(change.oldValue) + QStringLiteral(" → ") +
                   shown(change.newValue) + state;
  }
  return parts.join(QStringLiteral("; "));
}

void JobLogModel::SetJobs(std::vector<joblog::Job> jobs) {
  beginResetModel();
  jobs_ = std::move(jobs);
  endResetModel();
}

// Rows count back from the end of the oldest-first list: with 5 jobs, row 0 is jobs_[4] and row 4
// is jobs_[0]. The row must be below the count.
const joblog::Job& JobLogModel::JobAt(int row) const { return jobs_[jobs_.size() - 1 - static_cast<std::size_t>(row)]; }

int JobLogModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(jobs_.size());
}

int JobLogModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant JobLogModel::data(const QModelIndex& index, int role) const {
  // Tooltips get the cell's text too, so a cut-off cell can be read in full.
  if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
  const joblog::Job& job = JobAt(index.row());
  switch (index.column()) {
    case kTime: return Text(job.time);
    case kProgram: return Text(job.program);
    case kOperation: return Text(job.operation);
    case kPort: return Text(job.port);
    case kSerial: return Text(job.serial);
    // Result "failed" with error "timeout" shows as "failed: timeout"; with no error the result
    // shows alone.
    case kResult: return job.error.empty() ? Text(job.result) : Text(job.result + ": " + job.error);
    case kChanges: return ChangesText(job);
    default: return {};
  }
}

QVariant JobLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
    return QAbstractTableModel::headerData(section, orientation, role);
  switch (section) {
    case kTime: return QStringLiteral("Time (UTC)");
    case kProgram: return QStringLiteral("Program");
    case kOperation: return QStringLiteral("Operation");
    case kPort: return QStringLiteral("Port");
    case kSerial: return QStringLiteral("Serial ID");
    case kResult: return QStringLiteral("Result");
    case kChanges: return QStringLiteral("Values changed");
    default: return {};
  }
}

void JobChangesModel::SetJob(const joblog::Job* job) {
  beginResetModel();
  jobId_ = job != nullptr ? job->id : 0;
  // The changes are copied, so later resets of the entries model do not touch them.
  changes_ = job != nullptr ? job->changes : std::vector<joblog::Change>{};
  endResetModel();
}

int JobChangesModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(changes_.size());
}

int JobChangesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant JobChangesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
  const joblog::Change& change = changes_[static_cast<std::size_t>(index.row())];
  switch (index.column()) {
    case kGroup: return Text(change.group);
    case kName: return Text(change.name);
    case kOld: return Text(change.oldValue);
    case kNew: return Text(change.newValue);
    // Entries logged before states were kept have none to show.
    case kState: return Text(change.state);
    default: return {};
  }
}

QVariant JobChangesModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
    return QAbstractTableModel::headerData(section, orientation, role);
  switch (section) {
    case kGroup: return QStringLiteral("Group");
    case kName: return QStringLiteral("Setting");
    case kOld: return QStringLiteral("Old value");
    case kNew: return QStringLiteral("New value");
    case kState: return QStringLiteral("State");
    default: return {};
  }
}

}  // namespace naru::app
