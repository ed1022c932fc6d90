/*
 * Builds the Output page: read-only fields for the sensor's readings, a level bar, a message line,
 * and a hidden trend panel with a chart, a scroll bar and CSV recording buttons. OnSetActive,
 * ShowLinkState and ShowLive update display_ and status_, and Push writes both into the controls.
 * AddReading feeds each reading to the open recorder and the trend store. The chart either follows
 * the newest reading or stays at a scrolled-back window end kept in viewEndMs_, and while the
 * panel is hidden a change only sets trendStale_. lost_ makes a link loss add one trend gap and
 * one recording marker until readings return.
 */
#include "pages/SensorOutputPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>
#include <limits>

#include "gui/DialogUnits.h"
#include "gui/FileDialogs.h"
#include "pages/core/TrendReading.h"

namespace naru::pages {
namespace {

QString Id(int id) { return QString::number(id); }

/// The chart's list, in the order of TrendQuantity, with the colour of each line.
struct QuantityChoice {
  const char* caption;
  QColor colour;
};
const QuantityChoice kQuantities[kTrendQuantities] = {
    {"Level (0-4095)", QColor(0, 102, 204)},
    {"Fuel volume (liter)", QColor(0, 153, 0)},
    {"Temperature (C)", QColor(204, 102, 0)},
    {"OSC frequency (Hz)", QColor(153, 0, 153)},
};

// Trend times and the chart's x axis both count milliseconds since Clock's epoch.
std::int64_t MsSinceEpoch(CSensorOutputPage::Clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

}  // namespace

CSensorOutputPage::CSensorOutputPage(SensorRecords& records, gui::IFileDialogs& files, QWidget* parent)
    : CSensorPage(QStringLiteral("Output"), parent), records_(records), files_(files) {
  setFont(gui::DialogFont());
  const gui::DialogUnits du(font());
  setMinimumSize(du.X(352), du.Y(241));

  // A caption reaches up to its edit box, so that no translation is cut off.
  auto label = [&](int id, const char* text, int x, int y, int right, int h) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    if (id != 0) l->setObjectName(Id(id));
    // The caption's width runs to 2 dialog units short of `right`: the OSC caption gets 99 - 16 -
    // 2 = 81 units.
    l->setGeometry(du.Rect(x, y, right - x - 2, h));
    return l;
  };
  auto edit = [&](int id, int x, int y) {
    auto* e = new QLineEdit(this);
    e->setObjectName(Id(id));
    e->setReadOnly(true);
    e->setGeometry(du.Rect(x, y, 77, 12));
    return e;
  };
  label(IDC_STATIC_OSC_FREQUENCY, "OSC frequency", 16, 21, 99, 8);
  frequency_ = edit(IDC_OSC_FREQUENCY, 99, 19);
  label(IDC_STATIC_LEVEL_OUTPUT, "Level output (0-4095)", 16, 47, 100, 8);
  level_ = edit(IDC_LEVEL_OUTPUT, 100, 45);
  // With id 0 the lambda sets no name, so these captions are named here with text instead and
  // cannot be reached through Control(id).
  label(0, "Fuel volume (liter)", 16, 74, 100, 8)->setObjectName(QStringLiteral("fuelVolumeCaption"));
  volume_ = edit(IDC_FUEL_VOLUME, 100, 71);
  label(0, "Fuel hight (mm)", 16, 99, 100, 8)->setObjectName(QStringLiteral("fuelHeightCaption"));
  height_ = edit(IDC_FUEL_HEIGHT, 100, 97);
  label(0, "Voltage out (mV)", 16, 125, 100, 8)->setObjectName(QStringLiteral("voltageCaption"));
  voltage_ = edit(IDC_VOLTAGE_OUT, 100, 123);
  label(IDC_STATIC_TEMPERATURE, "Sensor temperature", 16, 151, 100, 8);
  temperature_ = edit(IDC_TEMPERATURE, 100, 149);
  label(IDC_STATIC_SENSOR_MESSAGE, "Sensor message", 16, 177, 100, 8);
  errorCode_ = edit(IDC_ERROR_CODE, 100, 175);
  label(IDC_STATIC_SENSOR_TYPE, "Sensor type", 16, 201, 100, 8);
  // Sits in the edit column; Push replaces "Unknown" with display_.typeLabel.
  typeLabel_ = label(IDC_STATIC_INTERFACE_TYPE, "Unknown", 100, 201, 177, 8);

  messageLine_ = new QLabel(this);
  messageLine_->setObjectName(Id(IDC_STATIC_ERROR_MESSAGE));
  QFont lineFont(QStringLiteral("Calibri"));
  lineFont.setPointSize(9);
  messageLine_->setFont(lineFont);
  messageLine_->setWordWrap(true);
  // The line may hold the longest error text: it spans the page's width.
  messageLine_->setGeometry(du.Rect(15, 218, 330, 22));

  bar_ = new QProgressBar(this);
  bar_->setObjectName(Id(IDC_LEVEL_BAR));
  bar_->setOrientation(Qt::Vertical);
  bar_->setRange(0, kLevelFull);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  bar_->setGeometry(du.Rect(217, 18, 128, 187));

  percent_ = new QLabel(QStringLiteral("0%"), this);
  percent_->setObjectName(Id(IDC_STATIC_PERCENT));
  percent_->setGeometry(du.Rect(280, 208, 23, 8));

  // Built last, so the panel and toggle, as later siblings, stack above the reading controls they
  // cover.
  BuildTrendPanel();
}

CSensorOutputPage::~CSensorOutputPage() = default;

// findChild searches recursively by default, so this also reaches the controls inside trendPanel_.
QWidget* CSensorOutputPage::Control(int id) const { return findChild<QWidget*>(Id(id)); }

void CSensorOutputPage::OnSetActive() {
  // A consistent copy: an operation thread may be filling the records right now.
  display_ = RefreshOutput(records_.Snapshot(), display_);
  Push();
  // isVisibleTo(this) checks only the toggle's choice, not whether the page itself is shown yet;
  // the chart is rebuilt only if readings arrived while it was hidden.
  if (trendStale_ && trendPanel_->isVisibleTo(this)) UpdateTrend();
}

void CSensorOutputPage::ShowLinkState(LinkState state, const std::string& port) {
  status_ = LinkStatusText(state, port);
  Push();
  // Only the first Lost report acts: lost_ stays set until AddReading clears it, so repeated Lost
  // states add one gap and one marker.
  if (state != LinkState::Lost || lost_) return;
  lost_ = true;
  const Clock::time_point now = Clock::now();
  trend_.AddGap(MsSinceEpoch(now));
  std::string error;
  // If the marker cannot be written, the recording is closed and the error shows in red.
  if (recorder_.IsOpen() && !recorder_.MarkLost(now, error)) StopRecording(QString::fromStdString(error));
  // Updates the scroll range and, when following, redraws with the gap.
  TrendChanged();
}

// An empty status means live; hadReadings_ lets later link-down states show the last values greyed
// instead of blank.
void CSensorOutputPage::ShowLive() {
  status_.clear();
  hadReadings_ = true;
  Push();
}

void CSensorOutputPage::Push() {
  const bool live = status_.empty();
  // Without a live sensor the last readings stay readable but greyed. Before the first one the
  // records hold zeros, which must not pass for readings: the fields stay empty.
  const bool blank = !live && !hadReadings_;
  auto show = [&](const std::string& text) { return blank ? QString() : QString::fromStdString(text); };
  frequency_->setText(show(display_.oscFrequency));
  level_->setText(show(display_.level));
  volume_->setText(show(display_.volume));
  height_->setText(show(display_.height));
  voltage_->setText(show(display_.voltage));
  temperature_->setText(show(display_.temperature));
  errorCode_->setText(show(display_.errorCode));
  typeLabel_->setText(QString::fromStdString(display_.typeLabel));
  // Live, the line shows the sensor's own message; otherwise it shows the link status text.
  messageLine_->setText(QString::fromStdString(live ? display_.messageLine : status_));
  // The palette is copied from the page on each call, so red set earlier returns to normal when
  // messageRed is false or the link is down.
  QPalette palette = this->palette();
  if (live && display_.messageRed) palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
  messageLine_->setPalette(palette);
  bar_->setValue(blank ? 0 : display_.barPosition);
  percent_->setText(show(display_.percent));
  // The type label and message line are left out, so the link status is never greyed.
  for (QWidget* reading : std::initializer_list<QWidget*>{frequency_, level_, volume_, height_, voltage_, temperature_,
                                                          errorCode_, bar_, percent_})
    reading->setEnabled(live);
}

void CSensorOutputPage::BuildTrendPanel() {
  const gui::DialogUnits du(font());
  // The panel lies over the readings and leaves the message line free.
  trendToggle_ = new QCheckBox(QStringLiteral("Trend"), this);
  trendToggle_->setObjectName(Id(IDC_TREND_TOGGLE));
  trendToggle_->setGeometry(du.Rect(307, 206, 38, 12));

  trendPanel_ = new QWidget(this);
  trendPanel_->setObjectName(Id(IDC_TREND_PANEL));
  // The filled background hides the reading controls under the panel.
  trendPanel_->setAutoFillBackground(true);
  trendPanel_->setGeometry(du.Rect(2, 2, 348, 214));
  trendPanel_->hide();

  quantity_ = new QComboBox(trendPanel_);
  quantity_->setObjectName(Id(IDC_TREND_QUANTITY));
  // The items are added in kQuantities' order, so the current index selects the quantity, caption
  // and colour.
  for (const QuantityChoice& choice : kQuantities) quantity_->addItem(QString::fromUtf8(choice.caption));
  quantity_->setGeometry(du.Rect(4, 2, 90, 12));

  // Buttons as wide as the style wants them for their caption: "Live" after the list, the
  // recording's two at the right-hand end.
  auto button = [&](int id, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), trendPanel_);
    b->setObjectName(Id(id));
    // At least 30 dialog units wide, or wider if the style's size hint asks for it; always 12
    // units high.
    b->resize(std::max(du.X(30), b->sizeHint().width()), du.Y(12));
    return b;
  };
  liveButton_ = button(IDC_TREND_LIVE, "Live");
  liveButton_->move(du.X(98), du.Y(2));
  stop_ = button(IDC_RECORD_STOP, "Stop");
  // The Stop button's right edge sits at 344 units; Record sits 4 units to its left.
  stop_->move(du.X(344) - stop_->width(), du.Y(2));
  // Stop is enabled only while a recording is open.
  stop_->setEnabled(false);
  record_ = button(IDC_RECORD, "Record...");
  record_->move(stop_->x() - du.X(4) - record_->width(), du.Y(2));

  chart_ = new PlotWidget(trendPanel_);
  chart_->setObjectName(Id(IDC_TREND_CHART));
  chart_->setGeometry(du.Rect(0, 16, 348, 172));
  chart_->SetTimeAxis(QStringLiteral("HH:mm"), 6);
  trendLine_ = chart_->AddLine(QPen(kQuantities[0].colour, 1.5), PlotWidget::Order::AscendingX);

  scroll_ = new QScrollBar(Qt::Horizontal, trendPanel_);
  scroll_->setObjectName(Id(IDC_TREND_SCROLL));
  scroll_->setGeometry(du.Rect(4, 190, 340, 9));
  // Values are seconds after the oldest reading and mark the window's end. The range stays 0..0
  // until TrendChanged sets it, a step is 60 s and a page is one window.
  scroll_->setRange(0, 0);
  scroll_->setSingleStep(60);
  scroll_->setPageStep(static_cast<int>(kTrendWindowMs / 1000));

  recordStatus_ = new QLabel(trendPanel_);
  recordStatus_->setObjectName(Id(IDC_RECORD_STATUS));
  // Beside the "Trend" check box, which stays above the panel.
  recordStatus_->setGeometry(du.Rect(4, 202, 296, 10));

  connect(trendToggle_, &QCheckBox::toggled, this, [this](bool shown) {
    trendPanel_->setVisible(shown);
    if (shown) {
      // Raising the panel and then the toggle keeps the toggle above the panel. UpdateTrend then
      // rebuilds the chart, which may be stale.
      trendPanel_->raise();
      trendToggle_->raise();
      UpdateTrend();
    }
  });
  connect(quantity_, &QComboBox::currentIndexChanged, this, [this](int) { UpdateTrend(); });
  connect(scroll_, &QScrollBar::valueChanged, this, [this](int value) { OnScrolled(value); });
  // Resumes following the newest reading; TrendChanged moves the bar to its end and redraws.
  connect(liveButton_, &QPushButton::clicked, this, [this] {
    following_ = true;
    TrendChanged();
  });
  connect(record_, &QPushButton::clicked, this, [this] { StartRecording(); });
  // An empty reason gives the normal "Recorded to" summary.
  connect(stop_, &QPushButton::clicked, this, [this] { StopRecording(QString()); });
}

std::vector<PlotRun> CSensorOutputPage::TrendLines() const { return chart_->Runs(trendLine_); }

void CSensorOutputPage::AddReading(const RecordData& records, Clock::time_point at) {
  const Reading reading = ReadingFromRecords(records);
  if (recorder_.IsOpen()) {
    std::string error;
    // After a loss, the back marker must be written before the reading; while lost_ is false,
    // MarkBack is skipped. Either failure closes the recording with its error.
    const bool written = (!lost_ || recorder_.MarkBack(at, error)) && recorder_.Record(reading, at, error);
    if (!written) StopRecording(QString::fromStdString(error));
    else
      ShowRecordStatus(QStringLiteral("Recording to %1 (lines: %2)")
                           .arg(QFile::decodeName(recorder_.path().c_str()))
                           .arg(recorder_.lines() - 1),
                       false);
  }
  // Cleared so that the next Lost report is handled again.
  lost_ = false;
  trend_.Add(MsSinceEpoch(at), TrendValuesOf(reading));
  TrendChanged();
}

void CSensorOutputPage::TrendChanged() {
  if (trend_.empty()) return;
  const std::int64_t first = *trend_.FirstTimeMs();
  const std::int64_t last = *trend_.LastTimeMs();
  // Whole seconds from the oldest to the newest reading, capped at int's maximum: 90 500 ms gives
  // 90.
  const int span = static_cast<int>(std::min<std::int64_t>((last - first) / 1000, std::numeric_limits<int>::max()));
  {
    // The scroll bar says where the chart's window ends, in seconds after the oldest reading.
    const QSignalBlocker quiet(scroll_);
    // Blocked signals keep these settings from reaching OnScrolled, which would reset following_
    // and viewEndMs_. The minimum is one window, or the span if shorter: with a 300 s window and a
    // 900 s span, values run 300..900, and with a 200 s span, 200..200.
    scroll_->setRange(std::min(span, static_cast<int>(kTrendWindowMs / 1000)), span);
    // Scrolled back, the bar is placed from viewEndMs_ against the current oldest reading, clamped
    // into the new range.
    if (following_) scroll_->setValue(span);
    else scroll_->setValue(static_cast<int>(std::clamp<std::int64_t>((viewEndMs_ - first) / 1000, 0, span)));
  }
  if (!following_) return;  // the window scrolled back does not move
  // A hidden panel only marks the chart stale; showing the panel or activating the page rebuilds
  // it.
  if (trendPanel_->isVisible()) UpdateTrend();
  else trendStale_ = true;
}

void CSensorOutputPage::OnScrolled(int value) {
  if (trend_.empty()) return;
  // Reaching the bar's maximum turns following back on.
  following_ = value >= scroll_->maximum();
  // Seconds back to milliseconds: with the oldest reading at 1 000 000 ms, value 90 gives an end
  // of 1 090 000 ms.
  viewEndMs_ = *trend_.FirstTimeMs() + static_cast<std::int64_t>(value) * 1000;
  UpdateTrend();
}

void CSensorOutputPage::UpdateTrend() {
  trendStale_ = false;
  // Following snaps the window's end to the newest reading.
  if (following_ && !trend_.empty()) viewEndMs_ = *trend_.LastTimeMs();
  const std::int64_t from = viewEndMs_ - kTrendWindowMs;
  const int choice = std::clamp(quantity_->currentIndex(), 0, kTrendQuantities - 1);
  // The chart's plot width in pixels, at least 1, tells the trend store how many columns the line
  // can use.
  const int columns = std::max(1, chart_->PlotAreaWidth());
  const std::vector<TrendLine> lines = trend_.Visible(static_cast<TrendQuantity>(choice), from, viewEndMs_, columns);

  // The limits start inverted so the first point sets both; with no points at all, 770 falls back
  // to 0..1.
  double low = std::numeric_limits<double>::max();
  double high = std::numeric_limits<double>::lowest();
  std::vector<PlotRun> runs;
  runs.reserve(lines.size());
  for (const TrendLine& line : lines) {
    PlotRun& run = runs.emplace_back();
    run.reserve(line.size());
    for (const TrendPoint& p : line) {
      low = std::min(low, p.value);
      high = std::max(high, p.value);
      run.emplace_back(static_cast<double>(p.timeMs), p.value);
    }
  }
  if (low > high) {
    low = 0;
    high = 1;
  }
  // A margin of 5% of the spread; for flat data, 1% of the value but at least 1. All 2000 gives
  // 1980..2020 before rounding, and all 0 gives 0..1.
  const double margin = high > low ? (high - low) * 0.05 : std::max(1.0, high * 0.01);
  chart_->SetAxisRange(PlotWidget::Axis::X, static_cast<double>(from), static_cast<double>(viewEndMs_));
  // Readings that cannot be negative keep the axis at 0 and above.
  chart_->SetAxisRange(PlotWidget::Axis::Y, low >= 0 ? std::max(0.0, low - margin) : low - margin, high + margin);
  // Widens the y range outward to round tick values.
  chart_->RoundAxisRange(PlotWidget::Axis::Y);
  // The title and pen change only when the quantity changes; drawnQuantity_ remembers the one
  // drawn.
  if (choice != drawnQuantity_) {
    drawnQuantity_ = choice;
    chart_->SetAxisTitle(PlotWidget::Axis::Y, QString::fromUtf8(kQuantities[choice].caption));
    chart_->SetPen(trendLine_, QPen(kQuantities[choice].colour, 1.5));
  }
  chart_->SetRuns(trendLine_, runs);
  // Drawn once at the next turn of the event loop, however many readings come before it.
  chart_->Redraw();
}

void CSensorOutputPage::StartRecording() {
  const std::optional<QString> name =
      files_.SaveFileName(this, QStringLiteral("CSV files (*.csv)"), gui::FileKind::Recording);
  // A cancelled dialog leaves everything as it was.
  if (!name) return;
  // encodeName gives the path in the local file system's encoding.
  const std::string path = QFile::encodeName(*name).toStdString();
  std::string error;
  const Clock::time_point now = Clock::now();
  // A recording started while the sensor is away says so on its first line.
  if (!recorder_.Open(path, error) || (lost_ && !recorder_.MarkLost(now, error))) {
    // StopRecording also closes the recorder when Open failed, and shows the error in red.
    StopRecording(QString::fromStdString(error));
    return;
  }
  record_->setEnabled(false);
  stop_->setEnabled(true);
  ShowRecordStatus(QStringLiteral("Recording to %1").arg(*name), false);
}

void CSensorOutputPage::StopRecording(const QString& why) {
  QString text = why;
  std::string error;
  // Read before Close, so the summary reports the recording being closed.
  const std::uint64_t lines = recorder_.lines();
  const std::string path = recorder_.path();
  // A reason passed in wins; the close error is shown only when there is none.
  if (!recorder_.Close(error) && text.isEmpty()) text = QString::fromStdString(error);
  record_->setEnabled(true);
  stop_->setEnabled(false);
  if (!text.isEmpty()) ShowRecordStatus(text, true);
  else
    ShowRecordStatus(QStringLiteral("Recorded to %1 (lines: %2)")
                         .arg(QFile::decodeName(path.c_str()))
                         .arg(lines > 0 ? lines - 1 : 0),
                     false);
}

void CSensorOutputPage::ShowRecordStatus(const QString& text, bool failed) {
  QPalette palette = recordStatus_->palette();
  // Non-failing text takes the page's normal text colour, which also undoes an earlier red.
  palette.setColor(QPalette::WindowText, failed ? QColor(255, 0, 0) : this->palette().color(QPalette::WindowText));
  recordStatus_->setPalette(palette);
  // A long path gives way in its middle: the file's name and the reason at the end stay.
  recordStatus_->setText(recordStatus_->fontMetrics().elidedText(text, Qt::ElideMiddle, recordStatus_->width()));
  // The tooltip keeps the full text that the label may have shortened.
  recordStatus_->setToolTip(text);
}

// Ids that are not labels make qobject_cast return null and are skipped; captions named with text
// have no id to match.
void CSensorOutputPage::ApplyLabels(text::Language language) {
  for (const auto& label : OutputPageLabels())
    if (auto* widget = qobject_cast<QLabel*>(Control(label.id))) widget->setText(QString::fromUtf8(label.In(language)));
}

void CSensorOutputPage::ApplyEnglishLabels() { ApplyLabels(text::Language::English); }
void CSensorOutputPage::ApplyVietnameseLabels() { ApplyLabels(text::Language::Vietnamese); }

}  // namespace naru::pages
