/*
 * A property page that edits the sensor's calibration table in a fixed pool of reused line edits,
 * draws the table as a chart, and can build it point by point from stable level readings, called a
 * capture. Every change to the table goes through records_.Edit together with model_.
 * ShowTableRows then refreshes the visible rows, UpdateCalibrationChart redraws the chart, and
 * Notify tells the listener what happened. A capture lives in capture_: ApplyCapture copies its
 * table into the records and sets captureShown_, and EndCapture drops it whenever the table is
 * edited, loaded or read from elsewhere. While a transfer with the sensor runs, SetTransferRunning
 * disables the controls that could change the table, and readings do not feed the capture.
 */
#include "pages/CalibrationTablePage.h"

#include <QAbstractSlider>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPen>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>
#include <optional>
#include <tuple>

#include "gui/DialogUnits.h"
#include "gui/FileDialogs.h"
#include "gui/MessageBoxes.h"
#include "gui/UserSettings.h"
#include "link/platform/AtomicFile.h"
#include "pages/PlotWidget.h"
#include "pages/TableCellKeys.h"
#include "pages/core/CalibrationCsv.h"
#include "pages/core/CalibrationFile.h"
#include "pages/core/CalibrationTableCheck.h"
#include "pages/core/ChartTicks.h"

namespace naru::pages {
namespace {

// Controls are found by their object name, which is the decimal text of their id; Control and
// eventFilter read it back with toInt.
QString Id(int id) { return QString::number(id); }

const QString kCsvFilter = QStringLiteral("CSV calibration table (*.csv);;All Files (*)");
/// The capture's key: one hand stays free for the pump.
constexpr Qt::Key kCaptureKey = Qt::Key_F9;
// The button's text shows which action F9 takes: it starts a capture point, or it cancels the
// wait. UpdateCaptureView switches between the two texts.
const QString kCaptureText = QStringLiteral("Capture (F9)");
const QString kWaitingText = QStringLiteral("Waiting for stable\u2026 (F9)");
/// Where the separator of Export CSV is remembered between runs.
const QString kCsvSeparatorKey = QStringLiteral("calibrationTable/csvSeparator");
// Only this stored value selects semicolons at start; any other text, or no stored value, gives
// commas.
const QString kSemicolonValue = QStringLiteral("semicolon");
/// The curve and its markers in colours far apart, so that either shows where they cross.
const QColor kLineColour(0x20, 0x9f, 0xdf);
const QColor kMarkerColour(0x99, 0xca, 0x53);
constexpr double kMarkerSize = 10;
QColor ToQColor(Rgb c) { return QColor(c.r, c.g, c.b); }

// Changes one colour role on a copy of the widget's palette and sets the copy back, so the
// widget's other roles stay as they were.
void SetBackground(QWidget* widget, QPalette::ColorRole role, Rgb colour) {
  QPalette palette = widget->palette();
  palette.setColor(role, ToQColor(colour));
  widget->setPalette(palette);
}

// Maps a Qt slider action to the model's scroll codes; SliderNoAction and any unlisted value
// become Other.
ScrollCode CodeOf(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return ScrollCode::LineUp;
    case QAbstractSlider::SliderSingleStepAdd: return ScrollCode::LineDown;
    case QAbstractSlider::SliderPageStepSub: return ScrollCode::PageUp;
    case QAbstractSlider::SliderPageStepAdd: return ScrollCode::PageDown;
    case QAbstractSlider::SliderToMinimum: return ScrollCode::Top;
    case QAbstractSlider::SliderToMaximum: return ScrollCode::Bottom;
    case QAbstractSlider::SliderMove: return ScrollCode::ThumbTrack;
    default: return ScrollCode::Other;
  }
}

}  // namespace

// Lays out every control in dialog units of the dialog font, creates the fixed pool of row
// editors, and restores the CSV separator from the user settings. model_ is rebuilt here because
// its row count depends on where the group box ends up.
CCalibrationTablePage::CCalibrationTablePage(SensorRecords& records, gui::IMessageBoxes& messages,
                                             gui::IFileDialogs& files, QWidget* parent, LevelStabilityWindow& stability)
    : CSensorPage(QStringLiteral("Calibration Table"), parent),
      records_(records),
      messages_(messages),
      files_(files),
      stability_(stability),
      model_(0) {
  setFont(gui::DialogFont());
  // Dialog units are measured from the font, so the font has to be set before du is built.
  const gui::DialogUnits du(font());
  setMinimumSize(du.X(352), du.Y(243));

  // Each button calls its handler through a pointer to member, so this one lambda wires all four
  // buttons the same way.
  auto button = [&](int id, const char* text, int x, int y, void (CCalibrationTablePage::*handler)()) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setObjectName(Id(id));
    b->setGeometry(du.Rect(x, y, 60, 14));
    connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
  };
  button(IDC_ADD_ROW, "Add a row", 1, 2, &CCalibrationTablePage::OnAddRow);
  button(IDC_DELETE_ROW, "Delete the row", 68, 2, &CCalibrationTablePage::OnDeleteRow);
  button(IDC_SAVE_TABLE, "Save to file", 1, 19, &CCalibrationTablePage::OnSaveTableToFile);
  button(IDC_LOAD_TABLE, "Load from file", 68, 19, &CCalibrationTablePage::OnLoadTableFromFile);

  auto* caption = new QLabel(QStringLiteral("Current Level:"), this);
  caption->setGeometry(du.Rect(1, 40, 47, 8));
  level_ = new QLabel(QStringLiteral("0"), this);
  level_->setObjectName(Id(IDC_CURRENT_LEVEL));
  level_->setGeometry(du.Rect(52, 40, 17, 8));
  // The indicator fills its own background, so the colour that ShowLevel puts in the Window role
  // shows behind the text.
  indicator_ = new QLabel(this);
  indicator_->setObjectName(Id(IDC_STABILITY));
  indicator_->setAlignment(Qt::AlignCenter);
  indicator_->setFrameShape(QFrame::Box);
  indicator_->setAutoFillBackground(true);
  indicator_->setGeometry(du.Rect(77, 38, 50, 12));

  group_ = new QGroupBox(this);
  group_->setObjectName(Id(IDC_EDITOR_GROUP));
  group_->setGeometry(du.Rect(1, 53, 127, 188));

  // The row editors, in pixels of the page: as many rows as fit inside the group box, created
  // once and reused while scrolling.
  const int top = group_->geometry().top();
  const int bottom = top + group_->geometry().height();
  // Row 0 holds the headers and rows 1 to lastRow hold points. model_ is built from lastRow, so it
  // can only be made once the group box has been placed.
  const int lastRow = LastEditorRow(top, bottom);
  model_ = CalibrationTableModel(lastRow);
  // The columns are number, liters and data; the ids of row i are NumberCellId(i) plus 0, 1 and 2.
  const CellSpan spans[3] = {kNumberCell, kLitersCell, kDataCell};
  for (int i = 0; i <= lastRow; ++i) {
    for (int c = 0; c < 3; ++c) {
      const int id = NumberCellId(i) + c;
      auto* cell = new QLineEdit(this);
      cell->setObjectName(Id(id));
      cell->setGeometry(spans[c].left, EditorRowTop(top, i), spans[c].right - spans[c].left, kEditorRowHeight);
      // The number column and the header row are read-only and painted in kFixedCellColour; only
      // the liters and data cells of point rows accept typing.
      cell->setReadOnly(c == 0 || i == 0);
      if (c == 0 || i == 0) SetBackground(cell, QPalette::Base, kFixedCellColour);
      // Point rows stay hidden until ShowTableRows shows the rows that hold points.
      cell->hide();
      // Only the user's typing counts as an edit; the page's own setText does not.
      if (i > 0 && c > 0) {
        connect(cell, &QLineEdit::textEdited, this, [this, id] { OnRowEdited(id); });
        // The filter sends focus changes, arrow keys and Enter from this cell to eventFilter.
        cell->installEventFilter(this);
      }
      cells_[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)] = cell;
    }
  }
  KeepOneTabStop(cells_, nullptr);  // the table is one Tab stop; arrow keys move inside it
  // When lastRow is below 0 the loop made no cells, so there is no header row to fill.
  if (lastRow >= 0) {
    const char* headers[3] = {"No", "Liter", "Data"};
    for (int c = 0; c < 3; ++c) {
      cells_[0][static_cast<std::size_t>(c)]->setText(QString::fromUtf8(headers[c]));
      cells_[0][static_cast<std::size_t>(c)]->show();
    }
  }

  scroll_ = new QScrollBar(Qt::Vertical, this);
  scroll_->setObjectName(Id(IDC_TABLE_SCROLL));
  scroll_->setGeometry(du.Rect(116, 58, 12, 181));
  scroll_->hide();
  connect(scroll_, &QAbstractSlider::actionTriggered, this, [this](int action) { OnScrollAction(action); });

  chart_ = new PlotWidget(this);
  chart_->setObjectName(Id(IDC_CALIB_CHART));
  chart_->SetAxisTitle(PlotWidget::Axis::X, QStringLiteral("Volume(Liter)"));
  chart_->SetAxisTitle(PlotWidget::Axis::Y, QStringLiteral("Data (0-4095)"));
  chart_->setFocusPolicy(Qt::NoFocus);  // a picture: no Tab stop
  // The capture's controls above the chart, which keeps the rest of the column.
  chart_->setGeometry(du.Rect(135, 58, 214, 183));
  auto label = [&](const char* text, int x, int y, int w) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    l->setGeometry(du.Rect(x, y, w, 8));
  };
  auto number = [&](int id, int x, int w, const char* value) {
    auto* e = new QLineEdit(QString::fromUtf8(value), this);
    e->setObjectName(Id(id));
    e->setGeometry(du.Rect(x, 1, w, 12));
    // The validators keep start and step to whole numbers from 0 to 65535; an empty box still
    // reads as 0 in ReadCaptureSettings.
    e->setValidator(new QIntValidator(0, 65535, e));
    return e;
  };
  label("Start, L", 135, 3, 24);
  captureStart_ = number(IDC_CAPTURE_START, 160, 26, "0");
  label("Step, L", 188, 3, 26);
  captureStep_ = number(IDC_CAPTURE_STEP, 215, 28, "10");
  direction_ = new QComboBox(this);
  direction_->setObjectName(Id(IDC_CAPTURE_DIRECTION));
  direction_->addItems({QStringLiteral("Fill"), QStringLiteral("Drain")});
  // The height is at least the combo's own size hint, so a box shorter than its text never clips
  // it.
  direction_->setGeometry(du.X(246), du.Y(1), du.X(43), std::max(du.Y(12), direction_->sizeHint().height()));
  auto wide = [&](int id, const QString& text, int x, int y, int w, void (CCalibrationTablePage::*handler)()) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(Id(id));
    b->setGeometry(du.Rect(x, y, w, 14));
    connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    return b;
  };
  wide(IDC_IMPORT_CSV, QStringLiteral("Import CSV"), 291, 1, 58, &CCalibrationTablePage::OnImportCsv);
  captureButton_ = wide(IDC_CAPTURE, kCaptureText, 135, 16, 92, &CCalibrationTablePage::OnCapture);
  // A button shortcut fires while the page's window is active, not only while the button has
  // focus.
  captureButton_->setShortcut(QKeySequence(kCaptureKey));
  captureButton_->setToolTip(QStringLiteral("While it waits for a stable level, F9 or a click cancels."));
  wide(IDC_UNDO_CAPTURE, QStringLiteral("Undo capture"), 229, 16, 60, &CCalibrationTablePage::OnUndoCapture);
  wide(IDC_EXPORT_CSV, QStringLiteral("Export CSV"), 291, 16, 58, &CCalibrationTablePage::OnExportCsv);
  wide(IDC_READ_TABLE, QStringLiteral("Read table"), 135, 31, 60, &CCalibrationTablePage::OnReadTable);
  wide(IDC_WRITE_TABLE, QStringLiteral("Write table"), 197, 31, 60, &CCalibrationTablePage::OnWriteTable);
  // A spreadsheet on a computer with a decimal comma splits cells at semicolons: there a file
  // with commas opens as one column. The choice is remembered for the next run.
  separator_ = new QComboBox(this);
  separator_->setObjectName(Id(IDC_CSV_SEPARATOR));
  separator_->addItems({QStringLiteral("Export: commas"), QStringLiteral("Export: semicolons")});
  separator_->setToolTip(
      QStringLiteral("The separator of Export CSV. Semicolons suit a spreadsheet that writes decimals with a comma "
                     "(1,5); commas suit one that writes them with a point (1.5). Import CSV reads both."));
  separator_->setGeometry(du.X(259), du.Y(31), du.X(90), std::max(du.Y(14), separator_->sizeHint().height()));
  // The stored choice is restored before the change handler is connected, so restoring it does not
  // write it straight back.
  separator_->setCurrentIndex(gui::UserSettings()->value(kCsvSeparatorKey).toString() == kSemicolonValue ? 1 : 0);
  // Each change is stored at once, as "semicolon" or "comma".
  connect(separator_, &QComboBox::currentIndexChanged, this, [](int index) {
    gui::UserSettings()->setValue(kCsvSeparatorKey, index == 1 ? kSemicolonValue : QStringLiteral("comma"));
  });
  captureStatus_ = new QLabel(this);
  captureStatus_->setObjectName(Id(IDC_CAPTURE_STATUS));
  captureStatus_->setGeometry(du.Rect(135, 47, 214, 9));
  // Sets the capture button's text and shortcut, the Undo button's state and an empty status line
  // for the new page.
  UpdateCaptureView();
}

// Looks only at direct children; the result is null when no child has that id's name.
QWidget* CCalibrationTablePage::Control(int id) const {
  return findChild<QWidget*>(Id(id), Qt::FindDirectChildrenOnly);
}

// The result is also null when the control with that id is not a line edit.
QLineEdit* CCalibrationTablePage::Cell(int id) const { return qobject_cast<QLineEdit*>(Control(id)); }

void CCalibrationTablePage::Warn(const char* text) {
  messages_.Show(this, QStringLiteral("Warning"), QString::fromUtf8(text), gui::MsgIcon::Warning, gui::MsgButtons::Ok);
}

// A page without a listener drops the event.
void CCalibrationTablePage::Notify(TableEvent event) {
  if (listener_) listener_(event);
}

// Watches the point cells. A focus change records the selected point for Delete the row and moves
// the table's single Tab stop to that cell. Arrow keys and Enter move between cells, and every
// other event goes on to the base class.
bool CCalibrationTablePage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    // CellAt maps a cell's id back to a table position; when it does not know the cell, the
    // selection stays as it was.
    if (const std::optional<TableCell> cell = model_.CellAt(watched->objectName().toInt()))
      selectedPoint_ = cell->point;
    KeepOneTabStop(cells_, qobject_cast<QLineEdit*>(watched));  // Tab comes back to this cell
  }
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const auto* edit = qobject_cast<QLineEdit*>(watched);
    // ArrowMove decides whether the key moves between cells for this edit; an empty result lets
    // the key reach the edit itself.
    if (const std::optional<CellMove> move = edit != nullptr ? ArrowMove(*key, *edit) : std::nullopt) {
      const std::optional<TableCell> from = model_.CellAt(watched->objectName().toInt());
      if (const std::optional<TableCell> to = from ? model_.Neighbour(*from, *move) : std::nullopt) {
        // Reveal gives the id of the editor that will hold the target point. ShowTableRows then
        // fills and shows the rows, so that editor is visible before it takes focus.
        QLineEdit* target = Cell(model_.Reveal(*to));
        ShowTableRows();
        target->setFocus(Qt::OtherFocusReason);
        target->selectAll();
      }
      return true;  // at the table's edge the cursor stays where it is
    }
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Enter is taken alone, with Shift to go backwards, or from the keypad; with Ctrl or Alt it
    // passes on to the base class. For example, Shift with keypad Enter masks to no modifier and
    // moves backwards.
    if (enter && (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == Qt::NoModifier) {
      OnCellEnter(watched->objectName().toInt(), (key->modifiers() & Qt::ShiftModifier) != 0);
      return true;
    }
  }
  return CSensorPage::eventFilter(watched, event);
}

// When there is no next cell, at the table's end, focus stays on the same cell and its text is
// selected again.
void CCalibrationTablePage::OnCellEnter(int cellId, bool backwards) {
  const std::optional<TableCell> from = model_.CellAt(cellId);
  if (!from) return;
  const std::optional<TableCell> to = model_.NextCell(*from, backwards);
  QLineEdit* target = Cell(cellId);
  if (to) {
    const int targetId = model_.Reveal(*to);
    ShowTableRows();
    target = Cell(targetId);
  }
  // The whole text is selected, so typing replaces the value as in a spreadsheet.
  target->setFocus(Qt::TabFocusReason);
  target->selectAll();
}

// Runs each time the page comes to the front and after a file load. It reloads model_ from the
// records under Edit; the result is a count only when the stored table claimed more points than
// there is room for.
void CCalibrationTablePage::OnSetActive() {
  const std::optional<int> cut = records_.Edit([this](RecordData& d) { return model_.Reload(d.params.calib); });
  // A table replaced from elsewhere (a load from the sensor or a file) ends the capture, so that
  // its next point cannot put the capture back over the loaded table.
  if (captureShown_ && !TableIsCaptures()) EndCapture();
  // Readings that came while another page was in front did not reach the capture.
  capture_.RestartReadings();
  ShowTableRows();
  ShowLevel();  // no new reading: the stability ring stays as the refreshes left it
  UpdateCalibrationChart();
  if (cut) {
    messages_.Show(this, QStringLiteral("Warning"),
                   QStringLiteral("The calibration table says it holds %1 points; it has room for %2. "
                                  "Only the first %2 points are kept.")
                       .arg(*cut)
                       .arg(MAX_CALIB_POINTS),
                   gui::MsgIcon::Warning, gui::MsgButtons::Ok);
  }
}

void CCalibrationTablePage::OnOK() {
  records_.Edit([this](RecordData& d) { model_.Store(d.params.calib); });
}

// Every level feeds the stability window, but only a fresh level, outside a transfer, can complete
// a capture point.
void CCalibrationTablePage::UpdateLevelIndicator(bool fresh) {
  const std::uint16_t level = records_.Snapshot().working.level;
  stability_.Add(level);
  ShowLevel();
  if (fresh && !transferRunning_) FeedCapture(level);
}

void CCalibrationTablePage::ShowLevel() {
  level_->setText(QString::number(records_.Snapshot().working.level));
  indicator_->setText(QString::fromUtf8(stability_.Text()));
  SetBackground(indicator_, QPalette::Window, stability_.Colour());
}

// Sets the scroll bar from the model, then copies the text of each point row the model reports
// into the editor pool and hides the rest.
void CCalibrationTablePage::ShowTableRows() {
  const ScrollBarState bar = model_.ShowScrollBar();
  {
    // Blocked so that setting the range and value does not emit the bar's signals while it is
    // being set.
    const QSignalBlocker blocker(scroll_);
    if (bar.visible) {
      // The page's range runs to rowCount with a page of lastEditorRow + 1; Qt's maximum is the
      // last position of the thumb.
      scroll_->setRange(bar.rangeMin, bar.rangeMax - (bar.page - 1));
      scroll_->setPageStep(bar.page);
      scroll_->setSingleStep(1);
      scroll_->setValue(bar.position);
    }
    scroll_->setVisible(bar.visible);
  }
  const CalibTable table = records_.Snapshot().params.calib;
  const std::vector<EditorRowText> rows = model_.Rows(table);
  // rows[r] fills editor row r + 1, because row 0 is the header; a hidden row keeps its old text,
  // unseen.
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto& cells = cells_[r + 1];
    const EditorRowText& row = rows[r];
    if (row.visible) {
      cells[0]->setText(QString::fromStdString(row.number));
      cells[1]->setText(QString::fromStdString(row.liters));
      cells[2]->setText(QString::fromStdString(row.data));
    }
    // The read-only number cell is shown and hidden together with the point's other two cells.
    for (QLineEdit* cell : cells) cell->setVisible(row.visible);
  }
  KeepOneTabStop(cells_, nullptr);  // rows come and go: a shown cell keeps the table's Tab stop
}

void CCalibrationTablePage::UpdateCalibrationChart() {
  const CalibTable table = records_.Snapshot().params.calib;
  if (!captureShown_) {
    const std::optional<ChartPlot> plot = CalibrationChart(table);
    if (plot) DrawChart(*plot, std::nullopt);
    return;  // fewer than two points typed: the last curve stays
  }
  // A capture is shown as it stands, from its first point on; undone to nothing, the chart is empty.
  const std::optional<ChartPlot> plot =
      CaptureChart(std::span<const CalibPoint>(table.points, static_cast<std::size_t>(model_.rowCount())));
  if (!plot) {
    // Every series handle is dropped along with its series, so a later DrawChart or EndCapture
    // does not touch a removed series.
    chart_->ClearSeries();
    line_.reset();
    markers_.reset();
    captureLine_.reset();
    chart_->RedrawNow();
    return;
  }
  // A capture longer than the table is drawn under it, so that the thinned curve shows how
  // closely it follows every captured point.
  const bool whole = captureTable_.thinned && !capture_.empty();
  DrawChart(*plot, whole ? CaptureChart(capture_.ByLevel()) : std::nullopt);
}

// Sets both axes to cover the table and, when given, the whole capture, so neither curve runs off
// the chart.
void CCalibrationTablePage::DrawChart(const ChartPlot& plot, const std::optional<ChartPlot>& whole) {
  chart_->ClearSeries();
  // For example, a table spanning x 0 to 100 and a capture spanning 0 to 120 give an x axis of 0
  // to 120.
  double xMin = plot.xMin, xMax = plot.xMax, yMin = plot.yMin, yMax = plot.yMax;
  if (whole) {
    xMin = std::min(xMin, whole->xMin);
    xMax = std::max(xMax, whole->xMax);
    yMin = std::min(yMin, whole->yMin);
    yMax = std::max(yMax, whole->yMax);
  }
  using Axis = PlotWidget::Axis;
  // The tick step is chosen from the unpadded range, before PadAxisRange widens it.
  for (auto [axis, min, max] : {std::tuple{Axis::X, xMin, xMax}, std::tuple{Axis::Y, yMin, yMax}}) {
    chart_->SetAxisRange(axis, min, max);
    // Ticks at round numbers from 0, not at fifths of the range.
    chart_->SetTickStep(axis, RoundTickInterval(min, max));
    // Room for half a marker past each end: the first and last points show whole.
    chart_->PadAxisRange(axis, kMarkerSize / 2 + 1);
  }
  // Copies a plot's point pairs into the widget's run type.
  const auto toRun = [](const ChartPlot& from) {
    PlotRun run;
    run.reserve(from.points.size());
    for (const auto& [x, y] : from.points) run.emplace_back(x, y);
    return run;
  };
  // A series is drawn over those added before it: the table's line goes last, so that many
  // markers close together cannot hide it.
  captureLine_.reset();
  if (whole) {
    captureLine_ = chart_->AddLine(QPen(Qt::gray, 1, Qt::DashLine), PlotWidget::Order::AsGiven);
    chart_->SetPoints(*captureLine_, toRun(*whole));
  }
  const PlotRun points = toRun(plot);
  markers_ = chart_->AddMarkers(PlotWidget::Marker::Triangle, kMarkerSize, kMarkerColour);
  chart_->SetPoints(*markers_, points);
  line_ = chart_->AddLine(QPen(kLineColour, 2), PlotWidget::Order::AsGiven);
  chart_->SetPoints(*line_, points);
  // Drawn at once: the chart changes on an edit or a captured point, never at a reading's pace.
  chart_->RedrawNow();
}

// Reads both editable cells of the edited row, so a change to either one hands the whole pair to
// the model. Any typed edit ends a capture, because the table no longer matches it.
void CCalibrationTablePage::OnRowEdited(int cellId) {
  // Each row has three consecutive ids starting from IDC_CELL_FIRST, so the offset divided by 3
  // gives the row: an offset of 7 is row 2.
  const int row = (cellId - IDC_CELL_FIRST) / 3;
  // The header row and ids past the pool are ignored.
  if (row < 1 || row > model_.lastEditorRow()) return;
  const auto& cells = cells_[static_cast<std::size_t>(row)];
  const std::string liters = cells[1]->text().toStdString();
  const std::string level = cells[2]->text().toStdString();
  const CalibWarning warning =
      records_.Edit([&](RecordData& d) { return model_.OnRowEdited(d.params.calib, cellId, liters, level); });
  EndCapture();
  Notify(TableEvent::Edited);
  // Only DataAboveLimit is reported here; other warning values pass without a message.
  if (warning == CalibWarning::DataAboveLimit) Warn("Data value must be less than 4095");
  UpdateCalibrationChart();
}

// A refused add (TooManyRows) keeps any capture; only an actual change ends it.
void CCalibrationTablePage::OnAddRow() {
  const CalibWarning warning = records_.Edit([this](RecordData& d) { return model_.OnAddRow(d.params.calib); });
  if (warning == CalibWarning::TooManyRows) {
    Warn("Too much rowes in table calibration");
  } else {
    EndCapture();
    Notify(TableEvent::Edited);
  }
  UpdateCalibrationChart();
  ShowTableRows();
}

void CCalibrationTablePage::OnDeleteRow() {
  // The selected point moves to the end, from where the model removes the last point.
  const int count = model_.rowCount();
  if (count == 0) return;
  // No selection, or a selection past the end, picks the last point. For example, with 5 points
  // and point 1 selected, rotate moves point 1 to index 4 and points 2 to 4 down to indexes 1 to
  // 3.
  const int selected = selectedPoint_.value_or(count - 1) < count ? selectedPoint_.value_or(count - 1) : count - 1;
  // The selection is cleared because after the delete its index would name a different point.
  selectedPoint_.reset();
  records_.Edit([&](RecordData& d) {
    CalibPoint* points = d.params.calib.points;
    std::rotate(points + selected, points + selected + 1, points + count);
    model_.OnDeleteRow(d.params.calib);
  });
  EndCapture();
  Notify(TableEvent::Edited);
  ShowTableRows();
  UpdateCalibrationChart();
}

void CCalibrationTablePage::OnTableScroll(ScrollCode code, int thumbPosition) {
  model_.OnTableScroll(code, thumbPosition);
  ShowTableRows();
}

void CCalibrationTablePage::OnScrollAction(int action) {
  // Qt has already moved the thumb for the action; the page decides where it goes instead.
  OnTableScroll(CodeOf(action), scroll_->sliderPosition());
  // Replaces Qt's thumb position with the model's own offset, so the thumb and the shown rows
  // agree.
  scroll_->setSliderPosition(model_.scrollOffset());
}

void CCalibrationTablePage::OnSaveTableToFile() {
  const std::optional<QString> chosen = files_.SaveFileName(this, QString::fromUtf8(kCalibTableFilter));
  if (!chosen) {
    messages_.Show(this, QStringLiteral("Inform"), QStringLiteral("Pls select the Calib Table file"),
                   gui::MsgIcon::Warning, gui::MsgButtons::Ok);
    return;
  }
  // encodeName gives the path in the local 8-bit file name encoding; the file written is the path
  // that CalibTableSavePath returns.
  const std::string path = CalibTableSavePath(QFile::encodeName(*chosen).toStdString());
  // Saves what the records hold, not the editors; typed edits reach the records on each keystroke
  // through OnRowEdited.
  const CalibTable table = records_.Snapshot().params.calib;
  if (SaveCalibTableFile(path, table) != CalibFileResult::Done) return;  // traced; no message
  Notify(TableEvent::SavedToFile);
  messages_.Show(this, QStringLiteral("Inform"), QStringLiteral("Save Calib Table is done"), gui::MsgIcon::Information,
                 gui::MsgButtons::Ok);
}

void CCalibrationTablePage::OnLoadTableFromFile() {
  // The question comes before the file dialog, so a refusal costs the user no dialog.
  if (!MayReplaceTable(QStringLiteral("Loading a table from a file"), QStringLiteral("Load"))) return;
  const std::optional<QString> chosen = files_.OpenFileName(this, QString::fromUtf8(kCalibTableFilter));
  if (!chosen) {
    messages_.Show(this, QStringLiteral("Inform"), QStringLiteral("Please select KEVO Calib Table File"),
                   gui::MsgIcon::Warning, gui::MsgButtons::Ok);
    return;
  }
  const std::string path = QFile::encodeName(*chosen).toStdString();
  // A small local file read under the records' guard, so that a load of the profile cannot
  // interleave with it.
  const CalibFileResult result = records_.Edit([&](RecordData& d) { return LoadCalibTableFile(path, d.params.calib); });
  if (result != CalibFileResult::Done) return;  // traced; no message
  EndCapture();
  Notify(TableEvent::LoadedFromFile);
  messages_.Show(this, QStringLiteral("Inform"), QStringLiteral("Load config from file is done"),
                 gui::MsgIcon::Information, gui::MsgButtons::Ok);
  // EndCapture ran first, so OnSetActive reloads and redraws without finding a stale capture.
  OnSetActive();
}

// Asks only when something would be lost: unsaved edits as reported by unsavedTable_, or captured
// points. With neither, it returns true without showing a box.
bool CCalibrationTablePage::MayReplaceTable(const QString& replacing, const QString& verb) {
  // An unset unsavedTable_ counts as no unsaved edits.
  const bool edits = unsavedTable_ && unsavedTable_();
  const auto points = static_cast<qsizetype>(capture_.captured().size());
  if (!edits && points == 0) return true;
  return gui::MayDiscard(messages_, this, gui::DiscardQuestion(replacing, verb, edits, points));
}

void CCalibrationTablePage::Inform(const QString& text, bool warning) {
  messages_.Show(this, QStringLiteral("Inform"), text, warning ? gui::MsgIcon::Warning : gui::MsgIcon::Information,
                 gui::MsgButtons::Ok);
}

// Empty or non-numeric boxes read as 0; the combo's second entry means Drain.
CaptureSettings CCalibrationTablePage::ReadCaptureSettings() const {
  CaptureSettings settings;
  settings.startVolume = captureStart_->text().toInt();
  settings.step = captureStep_->text().toInt();
  settings.direction = direction_->currentIndex() == 1 ? CaptureDirection::Drain : CaptureDirection::Fill;
  return settings;
}

// The button and F9 act as a toggle. While a point waits, a press cancels it; otherwise the page
// asks before a first capture overwrites typed points, then requests the next point.
void CCalibrationTablePage::OnCapture() {
  if (transferRunning_) return;
  if (capture_.waiting()) {
    capture_.Cancel();
    UpdateCaptureView();
    return;
  }
  // Only the first point of a capture asks; later points extend the same capture.
  if (capture_.empty() && model_.rowCount() > 0) {
    const QString question =
        QStringLiteral("A new capture replaces the %1 points of the table. Start it?").arg(model_.rowCount());
    if (messages_.Show(this, QStringLiteral("Capture"), question, gui::MsgIcon::Warning,
                       gui::MsgButtons::YesNoDefaultNo) != gui::MsgAnswer::Yes)
      return;
  }
  // On every refusal the capture stays as it was and the user is told why; only Waiting goes on to
  // update the view.
  switch (capture_.Request(ReadCaptureSettings())) {
    case CaptureRequest::Waiting: break;
    case CaptureRequest::BadStep: Inform(QStringLiteral("The step must be at least 1 L."), true); return;
    case CaptureRequest::VolumeOutOfRange:
      Inform(QStringLiteral("The next volume would lie outside 0 to 65535 L: change the start, the step or the "
                            "direction."),
             true);
      return;
    case CaptureRequest::Full:
      Inform(QStringLiteral("The capture holds %1 points, as many as it can.").arg(kCapturePointsMax), true);
      return;
    case CaptureRequest::WrongDirection: {
      const CalibPoint last = capture_.captured().back();
      // The direction is read from the first and last captured volumes: 0 then 10 L means a fill,
      // 50 then 40 L means a drain.
      const bool filling = last.liters > capture_.captured().front().liters;
      Inform(QStringLiteral("The capture is a %1: its volumes %2 to %3 L so far, and the next point must follow "
                            "them. Choose %4 to go on.")
                 .arg(filling ? QStringLiteral("fill") : QStringLiteral("drain"),
                      filling ? QStringLiteral("rise") : QStringLiteral("fall"), QString::number(last.liters),
                      filling ? QStringLiteral("Fill") : QStringLiteral("Drain")),
             true);
      return;
    }
  }
  // The point waits for readings that arrive from now on: a level stable before the request
  // may be from before the fuel was poured.
  UpdateCaptureView();
}

// Hands one fresh level to the capture. A taken point replaces the table with the capture's table;
// a refused point drops the request and explains the order rule.
void CCalibrationTablePage::FeedCapture(std::uint16_t level) {
  const CaptureReading reading = capture_.OnReading(level);
  switch (reading.step) {
    case CaptureStep::None: return;
    case CaptureStep::Taken: ApplyCapture(capture_.Table(), TableEvent::Edited); return;
    case CaptureStep::Refused: {
      UpdateCaptureView();  // the request is dropped before the box, whose loop runs on
      // The refused point's volume against the last point's volume decides which way its level had
      // to move.
      const bool rising = reading.point.liters > reading.last.liters;
      Inform(QStringLiteral("The point %1 L is not taken: its level %2 is %3 the level %4 of the last point "
                            "(%5 L), and %6. Check the tank and the sensor, then capture it again.")
                 .arg(QString::number(reading.point.liters), QString::number(reading.point.data),
                      rising ? QStringLiteral("not above") : QStringLiteral("not below"),
                      QString::number(reading.last.data), QString::number(reading.last.liters),
                      rising ? QStringLiteral("a fill must raise it") : QStringLiteral("a drain must lower it")),
             true);
      return;
    }
  }
}

// Does nothing during a transfer or when the capture has nothing to undo; otherwise the shortened
// capture replaces the table.
void CCalibrationTablePage::OnUndoCapture() {
  if (transferRunning_ || !capture_.Undo()) return;
  ApplyCapture(capture_.Table(), TableEvent::Edited);
}

// Writes the points and reloads model_ in one Edit, so the model never sees a half-written table;
// the count that Reload returns is ignored here.
void CCalibrationTablePage::ReplaceTable(std::span<const CalibPoint> points) {
  records_.Edit([&](RecordData& d) {
    SetCalibrationPoints(d.params.calib, points);
    (void)model_.Reload(d.params.calib);
  });
  // Point indexes have changed, so the old selection no longer applies.
  selectedPoint_.reset();
  ShowTableRows();
  UpdateCalibrationChart();
}

// captureTable_ and captureShown_ are set before ReplaceTable because its chart redraw reads both
// of them.
void CCalibrationTablePage::ApplyCapture(const CaptureTable& table, TableEvent event) {
  captureTable_ = table;
  captureShown_ = true;
  ReplaceTable(table.points);
  UpdateCaptureView();
  Notify(event);
}

// Compares liters and data point by point with the last applied capture table, and a different
// count is a mismatch at once. An empty capture table equals an empty stored table.
bool CCalibrationTablePage::TableIsCaptures() const {
  const CalibTable table = records_.Snapshot().params.calib;
  const std::vector<CalibPoint>& points = captureTable_.points;
  if (table.pointCount != points.size()) return false;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (table.points[i].liters != points[i].liters || table.points[i].data != points[i].data) return false;
  return true;
}

void CCalibrationTablePage::EndCapture() {
  // With nothing to end, it returns early so the chart is not redrawn.
  if (capture_.empty() && !capture_.waiting() && !captureShown_) return;
  capture_.Clear();
  captureTable_ = CaptureTable{};
  captureShown_ = false;
  // Clears the dashed capture curve and redraws at once; the table's own line stays.
  if (captureLine_) {
    chart_->SetPoints(*captureLine_, {});
    captureLine_.reset();
    chart_->RedrawNow();
  }
  UpdateCaptureView();
}

void CCalibrationTablePage::UpdateCaptureView() {
  captureButton_->setText(capture_.waiting() ? kWaitingText : kCaptureText);
  captureButton_->setShortcut(QKeySequence(kCaptureKey));  // setText drops a shortcut
  if (auto* undo = Control(IDC_UNDO_CAPTURE)) undo->setEnabled(!capture_.empty() && !transferRunning_);
  const auto count = static_cast<qulonglong>(capture_.captured().size());
  QString status;
  // A thinned capture states how many points the table kept and its largest error to two decimals,
  // for example "Captured 120 points; the table keeps 40, largest error 0.35 L".
  if (captureTable_.thinned)
    status = QStringLiteral("Captured %1 points; the table keeps %2, largest error %3 L")
                 .arg(count)
                 .arg(captureTable_.points.size())
                 .arg(captureTable_.largestError, 0, 'f', 2);
  else if (count == 1) status = QStringLiteral("Captured 1 point");
  else if (count > 1) status = QStringLiteral("Captured %1 points").arg(count);
  // pendingVolume is dereferenced only while a point is waiting.
  if (capture_.waiting()) status += QStringLiteral(" (next: %1 L)").arg(*capture_.pendingVolume());
  // trimmed removes the leading space when only the waiting note is set, as in " (next: 10 L)"
  // with no points yet.
  captureStatus_->setText(status.trimmed());
}

// Disables every control that could change the table, including editing of the point cells, while
// a transfer runs. It also restarts the capture's readings at each switch, so no level from before
// the switch counts.
void CCalibrationTablePage::SetTransferRunning(bool running) {
  transferRunning_ = running;
  capture_.RestartReadings();  // no reading reaches the capture while a transfer runs
  for (const int id :
       {IDC_ADD_ROW, IDC_DELETE_ROW, IDC_LOAD_TABLE, IDC_CAPTURE, IDC_READ_TABLE, IDC_WRITE_TABLE, IDC_IMPORT_CSV})
    if (QWidget* control = Control(id)) control->setEnabled(!running);
  // Only the liters and data columns are switched; the number column is read-only already.
  for (int row = 1; row <= model_.lastEditorRow(); ++row)
    for (std::size_t c = 1; c < 3; ++c) cells_[static_cast<std::size_t>(row)][c]->setEnabled(!running);
  UpdateCaptureView();
}

// Ends the capture and clears the selection first, so OnSetActive reloads the table that was read
// with no capture left to compare against it.
void CCalibrationTablePage::OnTableReadFromSensor() {
  EndCapture();
  selectedPoint_.reset();
  OnSetActive();
}

// Without a transfer_ callback the read cannot start, and the user is told so.
void CCalibrationTablePage::OnReadTable() {
  if (!transfer_) {
    Inform(QStringLiteral("Reading the table from the sensor is not available here."), true);
    return;
  }
  if (!MayReplaceTable(QStringLiteral("Reading the table from the sensor"), QStringLiteral("Read"))) return;
  transfer_(TableTransferKind::Read);
}

void CCalibrationTablePage::OnWriteTable() {
  if (!transfer_) {
    Inform(QStringLiteral("Writing the table to the sensor is not available here."), true);
    return;
  }
  // OnOK stores the model into the records first, so the check and the write both see the table as
  // edited.
  OnOK();
  // The check always runs, but its fault is ignored for an empty table, which needs its own
  // confirmation instead.
  const TableFault fault = CheckTableForSensor(records_.Snapshot().params.calib);
  if (model_.rowCount() == 0) {
    // The rows were deleted one by one: clearing the sensor's table is meant, once confirmed.
    const QString question = QStringLiteral(
        "The table has no points: writing it clears the calibration table of the sensor.\n\n"
        "Clear the sensor's table?");
    if (messages_.Show(this, QStringLiteral("Warning"), question, gui::MsgIcon::Warning,
                       gui::MsgButtons::YesNoDefaultNo) != gui::MsgAnswer::Yes)
      return;
  } else if (!fault.ok()) {
    messages_.Show(this, QStringLiteral("Warning"),
                   QStringLiteral("The table is not written: %1.").arg(QString::fromStdString(fault.message)),
                   gui::MsgIcon::Warning, gui::MsgButtons::Ok);
    return;
  }
  transfer_(TableTransferKind::Write);
}

// A file that fits replaces the table directly. A longer file becomes a loaded capture whose table
// the page shows. Read errors and empty files leave the table untouched.
void CCalibrationTablePage::OnImportCsv() {
  if (!MayReplaceTable(QStringLiteral("Importing a CSV file"), QStringLiteral("Import"))) return;
  const std::optional<QString> chosen = files_.OpenFileName(this, kCsvFilter, gui::FileKind::CalibrationTable);
  if (!chosen) return;
  // A small regular file, opened without blocking, as the table file is.
  const CalibCsvResult csv = LoadCalibrationCsvFile(QFile::encodeName(*chosen).toStdString(), CalibCsvKind::Capture);
  if (!csv.ok()) {
    messages_.Show(this, QStringLiteral("Error"), *chosen + QStringLiteral("\n") + QString::fromStdString(csv.error),
                   gui::MsgIcon::Error, gui::MsgButtons::Ok);
    return;
  }
  if (csv.points.empty()) {
    // A header alone would empty the table; deleting the rows is the way to do that on purpose.
    messages_.Show(this, QStringLiteral("Error"),
                   *chosen + QStringLiteral("\nThe file holds no points; the table is left as it was."),
                   gui::MsgIcon::Error, gui::MsgButtons::Ok);
    return;
  }
  // With MAX_CALIB_POINTS points or fewer, the rows go in as they are; with one point more, the
  // file is loaded as a capture instead.
  if (csv.points.size() <= static_cast<std::size_t>(MAX_CALIB_POINTS)) {
    EndCapture();
    ReplaceTable(csv.points);
    Notify(TableEvent::LoadedFromFile);
    return;
  }
  // The file is loaded into a separate session first, so an error leaves the current capture_
  // intact.
  CaptureSession loaded;
  loaded.Load(csv.points);
  const CaptureTable table = loaded.Table();
  if (!table.error.empty()) {
    messages_.Show(this, QStringLiteral("Error"), *chosen + QStringLiteral("\n") + QString::fromStdString(table.error),
                   gui::MsgIcon::Error, gui::MsgButtons::Ok);
    return;
  }
  capture_ = std::move(loaded);
  ApplyCapture(table, TableEvent::LoadedFromFile);
}

void CCalibrationTablePage::OnExportCsv() {
  const std::optional<QString> chosen = files_.SaveFileName(this, kCsvFilter, gui::FileKind::CalibrationTable);
  if (!chosen) return;
  std::string path = QFile::encodeName(*chosen).toStdString();
  // A path that IsCalibrationCsvPath accepts is kept; any other path, such as "tank", gets
  // kCalibCsvExtension appended.
  if (!IsCalibrationCsvPath(path)) path += kCalibCsvExtension;
  // Stores the model first, so the file holds what the editors show.
  OnOK();
  // A thinned capture exports every captured point by level rather than the kept table, so an
  // import gives the whole capture back.
  const bool whole = captureTable_.thinned && !capture_.empty();
  const CsvSeparator separator = separator_->currentIndex() == 1 ? CsvSeparator::Semicolon : CsvSeparator::Comma;
  const std::string text = whole ? FormatCalibrationPointsCsv(capture_.ByLevel(), separator)
                                 : FormatCalibrationCsv(records_.Snapshot().params.calib, separator);
  std::string error;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  // Written through a temporary file that is then moved over the target, so a failed write leaves
  // any old file whole.
  if (!platform::WriteFileAtomically(path, std::span(bytes, text.size()), error)) {
    messages_.Show(this, QStringLiteral("Error"),
                   QFile::decodeName(path.c_str()) + QStringLiteral("\n") + QString::fromStdString(error),
                   gui::MsgIcon::Error, gui::MsgButtons::Ok);
    return;
  }
  Notify(TableEvent::SavedToFile);  // a capture's file gives the table again on import
  Inform(whole ? QStringLiteral("The capture of %1 points is saved.").arg(capture_.captured().size())
               : QStringLiteral("The table is saved."),
         false);
}

}  // namespace naru::pages
