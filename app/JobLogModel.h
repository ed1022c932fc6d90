#pragma once
// The job log's entries as the view's table shows them: newest first, one row per entry.
#include <QAbstractTableModel>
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

/// The values a job changed as one line: "filterTime: 10 → 42; address: 1 → 7".
[[nodiscard]] QString ChangesText(const joblog::Job& job);

}  // namespace naru::app
