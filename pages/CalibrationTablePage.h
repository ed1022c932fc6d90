#pragma once
// The Calibration Table page: a fixed pool of row editors over the sensor's calibration table, a
// chart of the curve, the current level with its stability, and the table file commands.
#include <array>
#include <functional>
#include <optional>
#include <span>

#include "link/Records.h"
#include "pages/SensorPage.h"
#include "pages/core/CalibrationTableModel.h"
#include "pages/core/CalibrationTablePageIds.h"
#include "pages/core/CaptureSession.h"
#include "pages/core/LevelStability.h"

class QComboBox;
class QPushButton;
class QGroupBox;
class QLabel;
class QLineEdit;
class QScrollBar;

namespace naru::gui {
class IMessageBoxes;
class IFileDialogs;
}  // namespace naru::gui

namespace naru::pages {

class PlotWidget;

/// What the page tells its window about the table it edits.
enum class TableEvent {
  Edited,          ///< the user changed a point, added or deleted one
  SavedToFile,     ///< the table was written to a calibration table file
  LoadedFromFile,  ///< the table was replaced from a calibration table file
};

/// What the page asks its window to do with the table alone on the sensor.
enum class TableTransferKind {
  Read,   ///< replace the page's table by the sensor's
  Write,  ///< write the page's table (the user has been warned about its order), read back, compare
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
  /// Asked before the table is replaced (Read table, Load from file, Import CSV): true while the
  /// table holds edits not written to the sensor or a file. Without one the page knows of none.
  void SetUnsavedTableQuery(std::function<bool()> unsaved) { unsavedTable_ = std::move(unsaved); }
  /// Called on the page's thread when the user asks to read or write the table; without one the
  /// buttons say that this is not available.
  void SetTransferRequest(std::function<void(TableTransferKind)> request) { transfer_ = std::move(request); }
  /// While a transfer runs nothing may change the table: its controls are disabled.
  void SetTransferRunning(bool running);
  /// The table was replaced by the sensor's (a read): shown, and a capture in progress ends.
  void OnTableReadFromSensor();
  /// A refresh of the live readings: adds a level sample and shows the level and its stability. A
  /// capture waiting for its point counts `fresh` readings only: a failed refresh leaves the last
  /// level in place, and that level would soon look stable.
  void UpdateLevelIndicator(bool fresh = true);

  // The page's commands, as its buttons, cells and scrollbar run them.
  void OnRowEdited(int cellId);
  void OnAddRow();
  void OnDeleteRow();
  void OnTableScroll(ScrollCode code, int thumbPosition);
  void OnSaveTableToFile();
  void OnLoadTableFromFile();
  /// Capture: asks for the next point, taken once readings after the request show a stable new
  /// level; while waiting, cancels the wait.
  void OnCapture();
  void OnUndoCapture();
  /// Asks first when unsaved edits or a capture would be replaced.
  void OnReadTable();
  /// Refuses a table of one point, or whose volumes or levels do not rise (CheckTableForSensor),
  /// naming the first point at fault; asks before an empty table clears the sensor's; then asks
  /// the window to write.
  void OnWriteTable();
  /// A CSV of at most 30 points becomes the table; a longer one a capture, thinned to the table.
  /// Asks first, as OnReadTable does.
  void OnImportCsv();
  /// The table as CSV, or the whole capture (levels rising) while one longer than the table is held;
  /// separated by commas or semicolons as IDC_CSV_SEPARATOR says (remembered in the user settings).
  void OnExportCsv();
  [[nodiscard]] const CaptureSession& capture() const { return capture_; }
  /// The chart's series of the capture's curve while it is longer than the table.
  [[nodiscard]] std::optional<int> captureSeries() const { return captureLine_; }

  /// Enter in a cell: the cursor moves to the next cell (NextCell), scrolling the view if needed.
  void OnCellEnter(int cellId, bool backwards);

  /// The control with the given id (its objectName), or null.
  [[nodiscard]] QWidget* Control(int id) const;
  [[nodiscard]] QLineEdit* Cell(int id) const;
  [[nodiscard]] const CalibrationTableModel& model() const { return model_; }
  /// The chart: volume across, data up.
  [[nodiscard]] PlotWidget* chart() const { return chart_; }
  /// The chart's series of the curve shown and of its markers (none before the first curve, and
  /// none once a capture is undone to nothing).
  [[nodiscard]] std::optional<int> lineSeries() const { return line_; }
  [[nodiscard]] std::optional<int> markerSeries() const { return markers_; }

 protected:
  /// Takes Enter in the row editors, so that it moves between cells instead of reaching the window.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowTableRows();
  void Notify(TableEvent event);
  void UpdateCalibrationChart();
  /// Draws `plot` as the table's line over its markers, over the capture's whole curve if given.
  void DrawChart(const ChartPlot& plot, const std::optional<ChartPlot>& whole);
  /// Shows the level of the last refresh and its stability; adds no sample.
  void ShowLevel();
  /// Handles a fresh reading for a capture waiting for its point.
  void FeedCapture(std::uint16_t level);
  /// True when nothing unsaved would be lost by replacing the table, or the user agrees to lose it.
  [[nodiscard]] bool MayReplaceTable(const QString& replacing, const QString& verb);
  void OnScrollAction(int action);
  void Warn(const char* text);
  void Inform(const QString& text, bool warning);
  [[nodiscard]] CaptureSettings ReadCaptureSettings() const;
  /// Makes `table` (the capture's) the page's table and shows it; `event` goes to the window.
  void ApplyCapture(const CaptureTable& table, TableEvent event);
  /// Makes `points` the table, as typed or loaded (no capture).
  void ReplaceTable(std::span<const CalibPoint> points);
  /// A change of the table by hand ends the capture: the table is no longer its thinning.
  void EndCapture();
  /// True while the records' table is the one the capture gave last.
  [[nodiscard]] bool TableIsCaptures() const;
  void UpdateCaptureView();

  SensorRecords& records_;
  gui::IMessageBoxes& messages_;
  gui::IFileDialogs& files_;
  LevelStabilityWindow& stability_;
  CalibrationTableModel model_;
  std::function<void(TableEvent)> listener_;
  std::function<void(TableTransferKind)> transfer_;
  CaptureSession capture_;
  /// The table the capture gave last (its thinning and largest error).
  CaptureTable captureTable_;
  /// The point of the row editor that last had the focus: "Delete the row" removes it.
  std::optional<int> selectedPoint_;
  std::function<bool()> unsavedTable_;
  bool transferRunning_ = false;
  /// True while the records' table is the capture's, however few its points: the chart shows it
  /// as it is.
  bool captureShown_ = false;

  QGroupBox* group_ = nullptr;
  std::array<std::array<QLineEdit*, 3>, EDITOR_ROWS> cells_{};
  QScrollBar* scroll_ = nullptr;
  QLabel* level_ = nullptr;
  QLabel* indicator_ = nullptr;
  PlotWidget* chart_ = nullptr;
  std::optional<int> line_;
  std::optional<int> markers_;
  std::optional<int> captureLine_;
  QLineEdit* captureStart_ = nullptr;
  QLineEdit* captureStep_ = nullptr;
  QComboBox* direction_ = nullptr;
  QPushButton* captureButton_ = nullptr;
  QLabel* captureStatus_ = nullptr;
  QComboBox* separator_ = nullptr;
};

}  // namespace naru::pages
