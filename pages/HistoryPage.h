#pragma once
// The History page: a read-only report of the calibration frequencies, the firmware build date and
// the sensor's history of settings changes, rebuilt on each activation.
#include <QString>

#include "link/Records.h"
#include "pages/SensorPage.h"
#include "pages/core/HistoryPageIds.h"

class QPlainTextEdit;

namespace naru::pages {

/// The report as the view shows it: each "\r\n" ends a row, and the line feed that closes the
/// date-time text inside an entry's line is left out, so that every entry keeps to one row.
[[nodiscard]] QString HistoryViewText(const std::string& report);

class CHistoryPage final : public CSensorPage {
 public:
  /// `records` must outlive the page.
  CHistoryPage(SensorRecords& records, QWidget* parent = nullptr);

  /// Rebuilds the report from the records and shows it.
  void OnSetActive() override;
  /// Nothing to store.
  void OnOK() override {}

  /// The report as built (lines end in "\r\n"; an entry's date-time text keeps its line feed).
  [[nodiscard]] const std::string& report() const { return report_; }
  [[nodiscard]] QWidget* Control(int id) const;

 private:
  SensorRecords& records_;
  std::string report_;
  QPlainTextEdit* view_;
};

}  // namespace naru::pages
