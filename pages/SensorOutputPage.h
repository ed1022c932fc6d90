#pragma once
// The Output page: the sensor's live readings, a level bar and its percentage.
#include <string>

#include "link/Records.h"
#include "pages/SensorPage.h"
#include "pages/core/OutputDisplay.h"
#include "pages/core/OutputPageIds.h"

class QLabel;
class QLineEdit;
class QProgressBar;

namespace naru::pages {

class CSensorOutputPage final : public CSensorPage {
 public:
  /// `records` must outlive the page.
  CSensorOutputPage(SensorRecords& records, QWidget* parent = nullptr);

  /// Recomputes every display from the records.
  void OnSetActive() override;
  /// The Output page has no edits.
  void OnOK() override {}

  /// Shows that there is no live sensor (searching, lost, just found): the readings greyed (empty
  /// before the first one), the state in words on the message line.
  void ShowLinkState(LinkState state, const std::string& port);
  /// A refresh succeeded: the readings are live again.
  void ShowLive();
  /// False while the page shows a link state instead of live readings.
  [[nodiscard]] bool live() const { return status_.empty(); }

  void ApplyEnglishLabels();
  void ApplyVietnameseLabels();

  [[nodiscard]] const OutputDisplay& display() const { return display_; }
  /// The control with the given id (its objectName), or null.
  [[nodiscard]] QWidget* Control(int id) const;

 private:
  void ApplyLabels(text::Language language);
  void Push();

  SensorRecords& records_;
  OutputDisplay display_;
  std::string status_;        ///< the link state in words; empty while the readings are live
  bool hadReadings_ = false;  ///< a live reading has been shown since the page was made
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
