#include "pages/SensorOutputPage.h"

#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>

#include "gui/DialogUnits.h"

namespace naru::pages {
namespace {

QString Id(int id) { return QString::number(id); }

}  // namespace

CSensorOutputPage::CSensorOutputPage(SensorRecords& records, QWidget* parent)
    : CSensorPage(QStringLiteral("Output"), parent), records_(records) {
  setFont(gui::DialogFont());
  const gui::DialogUnits du(font());
  setMinimumSize(du.X(352), du.Y(241));

  // A caption reaches up to its edit box, so that no translation is cut off.
  auto label = [&](int id, const char* text, int x, int y, int right, int h) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    if (id != 0) l->setObjectName(Id(id));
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
}

QWidget* CSensorOutputPage::Control(int id) const { return findChild<QWidget*>(Id(id), Qt::FindDirectChildrenOnly); }

void CSensorOutputPage::OnSetActive() {
  // A consistent copy: an operation thread may be filling the records right now.
  display_ = RefreshOutput(records_.Snapshot(), display_);
  Push();
}

void CSensorOutputPage::ShowLinkState(LinkState state, const std::string& port) {
  status_ = LinkStatusText(state, port);
  Push();
}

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
  messageLine_->setText(QString::fromStdString(live ? display_.messageLine : status_));
  QPalette palette = this->palette();
  if (live && display_.messageRed) palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
  messageLine_->setPalette(palette);
  bar_->setValue(blank ? 0 : display_.barPosition);
  percent_->setText(show(display_.percent));
  for (QWidget* reading : std::initializer_list<QWidget*>{frequency_, level_, volume_, height_, voltage_, temperature_,
                                                          errorCode_, bar_, percent_})
    reading->setEnabled(live);
}

void CSensorOutputPage::ApplyLabels(text::Language language) {
  for (const auto& label : OutputPageLabels())
    if (auto* widget = qobject_cast<QLabel*>(Control(label.id))) widget->setText(QString::fromUtf8(label.In(language)));
}

void CSensorOutputPage::ApplyEnglishLabels() { ApplyLabels(text::Language::English); }
void CSensorOutputPage::ApplyVietnameseLabels() { ApplyLabels(text::Language::Vietnamese); }

}  // namespace naru::pages
