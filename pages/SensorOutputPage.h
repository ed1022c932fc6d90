#pragma once
// The Output page: the sensor's live readings, a level bar and its percentage.
#include "link/Records.h"
#include "pages/SensorPage.h"
#include "pages/core/OutputDisplay.h"

class QLabel;
class QLineEdit;
class QProgressBar;

namespace naru::pages {

/// The id given to the percent label under the bar.
inline constexpr int kPercentLabelId = 1045;

class CSensorOutputPage final : public CSensorPage {
 public:
  /// `records` must outlive the page.
  CSensorOutputPage(SensorRecords& records, QWidget* parent = nullptr);

  /// Recomputes every display from the records.
  void OnSetActive() override;
  /// The Output page has no edits.
  void OnOK() override {}

  void ApplyEnglishLabels();
  void ApplyVietnameseLabels();

  [[nodiscard]] const OutputDisplay& display() const { return display_; }
  /// The control with the given id (its objectName), or null.
  [[nodiscard]] QWidget* Control(int id) const;

 private:
  void ApplyLabels(app::Language language);
  void Push();

  SensorRecords& records_;
  OutputDisplay display_;
  QLineEdit* frequency_;
  QLineEdit* level_;
  QLineEdit* volume_;
  QLineEdit* height_;
  QLineEdit* voltage_;
  QLineEdit* temperature_;
  QLineEdit* errorCode_;
  QLabel* typeLabel_;
  QLabel* messageLine_;
  QProgressBar* bar_;
  QLabel* percent_;
};

}  // namespace naru::pages
