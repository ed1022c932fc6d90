#pragma once
// The job log's entries as the view's table shows them: newest first, one row per entry.
#include <QAbstractTableModel>
#include <cstdint>
#include <vector>

#include "joblog/Job.h"

namespace naru::app {

class JobLogModel final : public QAbstractTableModel {
 public:
  enum Column { kTime, kProgram, kOperation, kPort, kSerial, kResult, kChanges, kColumnCount };

  using QAbstractTableModel::QAbstractTableModel;

  /// Shows `jobs`, given oldest first as the database gives them.
  void SetJobs(std::vector<joblog::Job> jobs);
  /// The entries shown, oldest first.
  [[nodiscard]] const std::vector<joblog::Job>& jobs() const { return jobs_; }
  /// The entry in table row `row` (row 0 is the newest).
  [[nodiscard]] const joblog::Job& JobAt(int row) const;

  [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<joblog::Job> jobs_;
};

/// The changes of one entry, one row each, with where each stands on the sensor.
class JobChangesModel final : public QAbstractTableModel {
 public:
  enum Column { kGroup, kName, kOld, kNew, kState, kColumnCount };

  using QAbstractTableModel::QAbstractTableModel;

  /// Shows the changes of `job`; none for null.
  void SetJob(const joblog::Job* job);
  /// The id of the entry shown; 0 for none.
  [[nodiscard]] std::int64_t jobId() const { return jobId_; }

  [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::int64_t jobId_ = 0;
  std::vector<joblog::Change> changes_;
};

/// The values a job changed as one line: "filterTime: 10 → 42; address: 1 → 7 (not written)".
/// A change that did not reach the sensor, or may not have, says so; one that did says nothing.
[[nodiscard]] QString ChangesText(const joblog::Job& job);

}  // namespace naru::app
