#pragma once
// The Calibration Table page. Its table, chart and file commands come with the calibration work;
// until then it is an empty page that keeps the page contract.
#include "link/Records.h"
#include "pages/SensorPage.h"

namespace naru::pages {

class CCalibrationTablePage final : public CSensorPage {
 public:
  CCalibrationTablePage(SensorRecords& records, QWidget* parent = nullptr)
      : CSensorPage(QStringLiteral("Calibration Table"), parent), records_(records) {}

  void OnSetActive() override {}
  void OnOK() override {}
  /// Refreshes the level indicator from the live readings.
  void UpdateLevelIndicator() {}

 private:
  [[maybe_unused]] SensorRecords& records_;
};

}  // namespace naru::pages
