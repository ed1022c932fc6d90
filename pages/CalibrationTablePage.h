#pragma once
// The Calibration Table page: a fixed pool of row editors over the sensor's calibration table, a
// chart of the curve, the current level with its stability, and the table file commands.
#include <array>
#include <functional>

#include "link/Records.h"
#include "pages/SensorPage.h"
#include "pages/core/CalibrationTableModel.h"
#include "pages/core/CalibrationTablePageIds.h"
#include "pages/core/LevelStability.h"

class QChart;
class QChartView;
class QGroupBox;
class QLabel;
class QLineEdit;
class QLineSeries;
class QScatterSeries;
class QScrollBar;
class QValueAxis;

namespace naru::gui {
class IMessageBoxes;
class IFileDialogs;
}  // namespace naru::gui

namespace naru::pages {

/// What the page tells its window about the table it edits.
enum class TableEvent {
  Edited,          ///< the user changed a point, added or deleted one
  SavedToFile,     ///< the table was written to a calibration table file
  LoadedFromFile,  ///< the table was replaced from a calibration table file
};

class CCalibrationTablePage final : public CSensorPage {
 public:
  /// Everything given must outlive the page. `stability` is the program's ring unless a test
  /// brings its own.
  CCalibrationTablePage(SensorRecords& records, gui::IMessageBoxes& messages, gui::IFileDialogs& files,
                        QWidget* parent = nullptr, LevelStabilityWindow& stability = LevelStabilityWindow::Program());

  /// Reloads the rows, the level and the chart from the records; a count above 30 is cut to 30
  /// with a warning.
  void OnSetActive() override;
  /// Stores the row count in pointCount.
  void OnOK() override;
  /// Called on the page's thread for each TableEvent; none by default.
  void SetTableListener(std::function<void(TableEvent)> listener) { listener_ = std::move(listener); }
  /// Adds a level sample and shows the level and its stability.
  void UpdateLevelIndicator();

  // The page's commands, as its buttons, cells and scrollbar run them.
  void OnRowEdited(int cellId);
  void OnAddRow();
  void OnDeleteRow();
  void OnTableScroll(ScrollCode code, int thumbPosition);
  void OnSaveTableToFile();
  void OnLoadTableFromFile();
  /// Enter in a cell: the cursor moves to the next cell (NextCell), scrolling the view if needed.
  void OnCellEnter(int cellId, bool backwards);

  /// The control with the given id (its objectName), or null.
  [[nodiscard]] QWidget* Control(int id) const;
  [[nodiscard]] QLineEdit* Cell(int id) const;
  [[nodiscard]] const CalibrationTableModel& model() const { return model_; }
  [[nodiscard]] QChart* chart() const { return chart_; }
  [[nodiscard]] QValueAxis* axisX() const { return axisX_; }
  [[nodiscard]] QValueAxis* axisY() const { return axisY_; }
  /// The series of the last curve drawn (null before the first).
  [[nodiscard]] QLineSeries* lineSeries() const { return line_; }
  [[nodiscard]] QScatterSeries* markerSeries() const { return markers_; }

 protected:
  /// Takes Enter in the row editors, so that it moves between cells instead of reaching the window.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowTableRows();
  void Notify(TableEvent event);
  void UpdateCalibrationChart();
  void OnScrollAction(int action);
  void Warn(const char* text);

  SensorRecords& records_;
  gui::IMessageBoxes& messages_;
  gui::IFileDialogs& files_;
  LevelStabilityWindow& stability_;
  CalibrationTableModel model_;
  std::function<void(TableEvent)> listener_;

  QGroupBox* group_ = nullptr;
  std::array<std::array<QLineEdit*, 3>, EDITOR_ROWS> cells_{};
  QScrollBar* scroll_ = nullptr;
  QLabel* level_ = nullptr;
  QLabel* indicator_ = nullptr;
  QChartView* chartView_ = nullptr;
  QChart* chart_ = nullptr;
  QValueAxis* axisX_ = nullptr;
  QValueAxis* axisY_ = nullptr;
  QLineSeries* line_ = nullptr;
  QScatterSeries* markers_ = nullptr;
};

}  // namespace naru::pages
