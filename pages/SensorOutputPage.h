#pragma once
// The Output page: the sensor's live readings, a level bar and its percentage; over them, on
// request, a trend chart of the session and the recording of the readings to a CSV file.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "link/Records.h"
#include "pages/PlotWidget.h"
#include "pages/SensorPage.h"
#include "pages/core/OutputDisplay.h"
#include "pages/core/OutputPageIds.h"
#include "pages/core/ReadingRecorder.h"
#include "pages/core/TrendHistory.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollBar;

namespace naru::gui {
class IFileDialogs;
}

namespace naru::pages {

class CSensorOutputPage final : public CSensorPage {
 public:
  using Clock = std::chrono::system_clock;
  /// The chart shows this much time at once.
  static constexpr std::int64_t kTrendWindowMs = 10 * 60 * 1000;

  /// `records` and `files` must outlive the page.
  CSensorOutputPage(SensorRecords& records, gui::IFileDialogs& files, QWidget* parent = nullptr);
  ~CSensorOutputPage() override;

  /// Recomputes every display from the records.
  void OnSetActive() override;
  /// The Output page has no edits.
  void OnOK() override {}

  /// Shows that there is no live sensor (searching, lost, just found): the readings greyed (empty
  /// before the first one), the state in words on the message line. A loss breaks the trend's
  /// lines and is marked in the recording.
  void ShowLinkState(LinkState state, const std::string& port);
  /// A refresh succeeded: the readings are live again.
  void ShowLive();
  /// False while the page shows a link state instead of live readings.
  [[nodiscard]] bool live() const { return status_.empty(); }

  /// A fresh reading (whichever page is in front): into the trend, and into the recording when
  /// one runs. The first one after a loss is preceded by a "sensor back" mark.
  void AddReading(const RecordData& records, Clock::time_point at);

  void ApplyEnglishLabels();
  void ApplyVietnameseLabels();

  [[nodiscard]] const OutputDisplay& display() const { return display_; }
  [[nodiscard]] const TrendHistory& trend() const { return trend_; }
  [[nodiscard]] const ReadingRecorder& recorder() const { return recorder_; }
  /// The chart's lines of the chosen quantity as they are drawn, one per run without a gap; x in
  /// milliseconds since the epoch.
  [[nodiscard]] std::vector<PlotRun> TrendLines() const;
  /// The control with the given id (its objectName), or null.
  [[nodiscard]] QWidget* Control(int id) const;

 private:
  void ApplyLabels(text::Language language);
  void Push();
  void BuildTrendPanel();
  /// Redraws the chart for the window it shows (the newest ten minutes while following).
  void UpdateTrend();
  /// After new readings: the scroll bar's range, and the chart when it is in view.
  void TrendChanged();
  void OnScrolled(int value);
  void StartRecording();
  /// Ends the recording; `why` (when not empty) is said in red, else what was recorded.
  void StopRecording(const QString& why);
  void ShowRecordStatus(const QString& text, bool failed);

  SensorRecords& records_;
  gui::IFileDialogs& files_;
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

  TrendHistory trend_;
  ReadingRecorder recorder_;
  bool lost_ = false;        ///< the sensor was lost and no reading has come since
  bool following_ = true;    ///< the chart follows the newest reading
  bool trendStale_ = false;  ///< readings came while the chart was out of view
  std::int64_t viewEndMs_ = 0;
  int drawnQuantity_ = -1;  ///< the quantity whose title and colour the chart has
  QCheckBox* trendToggle_ = nullptr;
  QWidget* trendPanel_ = nullptr;
  QComboBox* quantity_ = nullptr;
  PlotWidget* chart_ = nullptr;
  int trendLine_ = 0;  ///< the chart's series that holds the lines
  QScrollBar* scroll_ = nullptr;
  QPushButton* liveButton_ = nullptr;
  QPushButton* record_ = nullptr;
  QPushButton* stop_ = nullptr;
  QLabel* recordStatus_ = nullptr;
};

}  // namespace naru::pages
