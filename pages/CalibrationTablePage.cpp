#include "pages/CalibrationTablePage.h"

#include <QAbstractSlider>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QScrollBar>
#include <QValueAxis>
#include <optional>

#include "gui/DialogUnits.h"
#include "gui/FileDialogs.h"
#include "gui/MessageBoxes.h"
#include "pages/core/CalibrationFile.h"

namespace naru::pages {
namespace {

QString Id(int id) { return QString::number(id); }
QColor ToQColor(Rgb c) { return QColor(c.r, c.g, c.b); }

void SetBackground(QWidget* widget, QPalette::ColorRole role, Rgb colour) {
  QPalette palette = widget->palette();
  palette.setColor(role, ToQColor(colour));
  widget->setPalette(palette);
}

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

CCalibrationTablePage::CCalibrationTablePage(SensorRecords& records, gui::IMessageBoxes& messages,
                                             gui::IFileDialogs& files, QWidget* parent, LevelStabilityWindow& stability)
    : CSensorPage(QStringLiteral("Calibration Table"), parent),
      records_(records),
      messages_(messages),
      files_(files),
      stability_(stability),
      model_(0) {
  setFont(gui::DialogFont());
  const gui::DialogUnits du(font());
  setMinimumSize(du.X(352), du.Y(243));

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
  const int lastRow = LastEditorRow(top, bottom);
  model_ = CalibrationTableModel(lastRow);
  const CellSpan spans[3] = {kNumberCell, kLitersCell, kDataCell};
  for (int i = 0; i <= lastRow; ++i) {
    for (int c = 0; c < 3; ++c) {
      const int id = NumberCellId(i) + c;
      auto* cell = new QLineEdit(this);
      cell->setObjectName(Id(id));
      cell->setGeometry(spans[c].left, EditorRowTop(top, i), spans[c].right - spans[c].left, kEditorRowHeight);
      cell->setReadOnly(c == 0 || i == 0);
      if (c == 0 || i == 0) SetBackground(cell, QPalette::Base, kFixedCellColour);
      cell->hide();
      // Only the user's typing counts as an edit; the page's own setText does not.
      if (i > 0 && c > 0) {
        connect(cell, &QLineEdit::textEdited, this, [this, id] { OnRowEdited(id); });
        cell->installEventFilter(this);
      }
      cells_[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)] = cell;
    }
  }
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

  chart_ = new QChart();
  chart_->legend()->hide();
  axisX_ = new QValueAxis(chart_);
  axisX_->setTitleText(QStringLiteral("Volume(Liter)"));
  axisX_->setLabelFormat(QStringLiteral("%d"));
  axisY_ = new QValueAxis(chart_);
  axisY_->setTitleText(QStringLiteral("Data (0-4095)"));
  axisY_->setLabelFormat(QStringLiteral("%d"));
  chart_->addAxis(axisX_, Qt::AlignBottom);
  chart_->addAxis(axisY_, Qt::AlignLeft);
  chartView_ = new QChartView(chart_, this);
  chartView_->setObjectName(Id(IDC_CALIB_CHART));
  chartView_->setRenderHint(QPainter::Antialiasing);
  chartView_->setGeometry(du.Rect(135, 2, 214, 239));
}

QWidget* CCalibrationTablePage::Control(int id) const {
  return findChild<QWidget*>(Id(id), Qt::FindDirectChildrenOnly);
}

QLineEdit* CCalibrationTablePage::Cell(int id) const { return qobject_cast<QLineEdit*>(Control(id)); }

void CCalibrationTablePage::Warn(const char* text) {
  messages_.Show(this, QStringLiteral("Warning"), QString::fromUtf8(text), gui::MsgIcon::Warning, gui::MsgButtons::Ok);
}

void CCalibrationTablePage::Notify(TableEvent event) {
  if (listener_) listener_(event);
}

bool CCalibrationTablePage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == Qt::NoModifier) {
      OnCellEnter(watched->objectName().toInt(), (key->modifiers() & Qt::ShiftModifier) != 0);
      return true;
    }
  }
  return CSensorPage::eventFilter(watched, event);
}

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

void CCalibrationTablePage::OnSetActive() {
  const std::optional<int> cut = records_.Edit([this](RecordData& d) { return model_.Reload(d.params.calib); });
  ShowTableRows();
  level_->setText(QString::number(records_.Snapshot().working.level));
  UpdateLevelIndicator();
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

void CCalibrationTablePage::UpdateLevelIndicator() {
  const int level = records_.Snapshot().working.level;
  stability_.Add(level);
  level_->setText(QString::number(level));
  indicator_->setText(QString::fromUtf8(stability_.Text()));
  SetBackground(indicator_, QPalette::Window, stability_.Colour());
}

void CCalibrationTablePage::ShowTableRows() {
  const ScrollBarState bar = model_.ShowScrollBar();
  {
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
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto& cells = cells_[r + 1];
    const EditorRowText& row = rows[r];
    if (row.visible) {
      cells[0]->setText(QString::fromStdString(row.number));
      cells[1]->setText(QString::fromStdString(row.liters));
      cells[2]->setText(QString::fromStdString(row.data));
    }
    for (QLineEdit* cell : cells) cell->setVisible(row.visible);
  }
}

void CCalibrationTablePage::UpdateCalibrationChart() {
  const std::optional<ChartPlot> plot = CalibrationChart(records_.Snapshot().params.calib);
  if (!plot) return;  // fewer than two points: the last curve stays
  chartView_->setUpdatesEnabled(false);
  chart_->removeAllSeries();
  axisX_->setRange(plot->xMin, plot->xMax);
  axisY_->setRange(plot->yMin, plot->yMax);
  line_ = new QLineSeries();
  markers_ = new QScatterSeries();
  markers_->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
  markers_->setMarkerSize(10);
  for (const auto& [x, y] : plot->points) {
    line_->append(x, y);
    markers_->append(x, y);
  }
  for (QAbstractSeries* series : {static_cast<QAbstractSeries*>(line_), static_cast<QAbstractSeries*>(markers_)}) {
    chart_->addSeries(series);
    series->attachAxis(axisX_);
    series->attachAxis(axisY_);
  }
  chartView_->setUpdatesEnabled(true);
}

void CCalibrationTablePage::OnRowEdited(int cellId) {
  const int row = (cellId - IDC_CELL_FIRST) / 3;
  if (row < 1 || row > model_.lastEditorRow()) return;
  const auto& cells = cells_[static_cast<std::size_t>(row)];
  const std::string liters = cells[1]->text().toStdString();
  const std::string level = cells[2]->text().toStdString();
  const CalibWarning warning =
      records_.Edit([&](RecordData& d) { return model_.OnRowEdited(d.params.calib, cellId, liters, level); });
  Notify(TableEvent::Edited);
  if (warning == CalibWarning::DataAboveLimit) Warn("Data value must be less than 4095");
  UpdateCalibrationChart();
}

void CCalibrationTablePage::OnAddRow() {
  const CalibWarning warning = records_.Edit([this](RecordData& d) { return model_.OnAddRow(d.params.calib); });
  if (warning == CalibWarning::TooManyRows) Warn("Too much rowes in table calibration");
  else Notify(TableEvent::Edited);
  UpdateCalibrationChart();
  ShowTableRows();
}

void CCalibrationTablePage::OnDeleteRow() {
  if (model_.rowCount() > 0) Notify(TableEvent::Edited);
  records_.Edit([this](RecordData& d) { model_.OnDeleteRow(d.params.calib); });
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
  scroll_->setSliderPosition(model_.scrollOffset());
}

void CCalibrationTablePage::OnSaveTableToFile() {
  const std::optional<QString> chosen = files_.SaveFileName(this, QString::fromUtf8(kCalibTableFilter));
  if (!chosen) {
    messages_.Show(this, QStringLiteral("Inform"), QStringLiteral("Pls select the Calib Table file"),
                   gui::MsgIcon::Warning, gui::MsgButtons::Ok);
    return;
  }
  const std::string path = CalibTableSavePath(QFile::encodeName(*chosen).toStdString());
  const CalibTable table = records_.Snapshot().params.calib;
  if (SaveCalibTableFile(path, table) != CalibFileResult::Done) return;  // traced; no message
  Notify(TableEvent::SavedToFile);
  messages_.Show(this, QStringLiteral("Inform"), QStringLiteral("Save Calib Table is done"), gui::MsgIcon::Information,
                 gui::MsgButtons::Ok);
}

void CCalibrationTablePage::OnLoadTableFromFile() {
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
  Notify(TableEvent::LoadedFromFile);
  messages_.Show(this, QStringLiteral("Inform"), QStringLiteral("Load config from file is done"),
                 gui::MsgIcon::Information, gui::MsgButtons::Ok);
  OnSetActive();
}

}  // namespace naru::pages
