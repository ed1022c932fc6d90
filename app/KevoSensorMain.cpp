#include "app/KevoSensorMain.h"

#include <QAbstractItemView>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRadioButton>
#include <QStringList>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>

#include "app/AdapterWatch.h"
#include "app/DigitsOnlyEdit.h"
#include "app/JobLogDialog.h"
#include "app/WindowPlacement.h"
#include "gui/DialogUnits.h"
#include "gui/ListWidth.h"
#include "link/Codes.h"
#include "link/PortList.h"
#include "link/PortProblems.h"
#include "link/Trace.h"
#include "pages/CalibrationTablePage.h"
#include "pages/HistoryPage.h"
#include "pages/SensorOutputPage.h"
#include "text/CodePage.h"

namespace naru::app {
namespace {

QString Id(int id) { return QString::number(id); }

/// The form's labels end where their edit boxes begin, so that every translation fits.
constexpr int kFormLabelRight = 113;

const QString kPlacementKey = QStringLiteral("main");

const QString kCloseQuestion =
    QStringLiteral("There are changes that have not been written to the sensor or a file. Close anyway?");
/// A serial number as the window shows it: eight upper-case hexadecimal digits.
QString SerialText(std::uint32_t serial) {
  return QString::number(serial, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

}  // namespace

CKevoSensorMain::CKevoSensorMain(MainWindowServices services, QWidget* parent)
    : QDialog(parent),
      services_(std::move(services)),
      link_(*services_.link),
      messages_(*services_.messages),
      rememberedStore_(services_.profileDir, *services_.secrets),
      jobs_(services_.jobLog, link_) {
  setWindowTitle(QString::fromUtf8(kWindowCaption));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setFont(gui::DialogFont());
  notifier_ = WindowNotifier::Create(
      this, [this](std::uint8_t op, std::uint8_t phase) { OnSensorOperation(op, phase); },
      [this](const PortProblems& problems) { ShowPortProblems(problems); },
      [this](LinkState state, const std::string& port) { OnLinkState(state, port); });
  jobs_.SetLoggedObserver(services_.jobLogged);
  notifier_->SetOutcomeHandler([this](const WriteOutcome& outcome) { OnWriteOutcome(outcome); });
  adapterWatch_ = new AdapterWatch(link_, this);
  BuildControls();
  BuildMenu();
  Initialise();
  RestorePlacement(*this, kPlacementKey);
}

CKevoSensorMain::~CKevoSensorMain() {
  notifier_->Close();
  link_.StopInitThread();
  // The operation threads hold the notifier while they run; once closed it drops their messages,
  // so they end within their own time limits. Waiting for them leaves the last reference, and the
  // notifier's end, on this thread.
  link_.WaitForOperations();
}

void CKevoSensorMain::done(int result) {
  if (!ConfirmCloseDuringUpdate()) return;
  // A write still on the line ends (or is stopped) and is logged before the window goes.
  WaitForWrites();
  SavePlacement(*this, kPlacementKey);
  // From here on no notification reaches the window, so whoever waits for the operation threads
  // after the window has ended cannot deadlock with a thread that waits for the window.
  notifier_->Close();
  link_.StopInitThread();
  QDialog::done(result);
}

bool CKevoSensorMain::ConfirmCloseDuringUpdate() {
  if (!services_.firmwareUpdateRunning || !services_.firmwareUpdateRunning()) return true;
  const QString question = QStringLiteral(
      "A firmware update is running. Stop it and close the program?\n\nThe update stops after the command in "
      "progress. A sensor that has already switched to its bootloader stays there: after the next start, recover "
      "it with Update Firmware, \"The sensor does not answer? Recover a sensor in its bootloader\".");
  if (messages_.Show(this, QStringLiteral("Warning"), question, gui::MsgIcon::Warning,
                     gui::MsgButtons::YesNoDefaultNo) != gui::MsgAnswer::Yes)
    return false;
  if (services_.stopFirmwareUpdate) services_.stopFirmwareUpdate();
  return true;
}

void CKevoSensorMain::accept() {
  if (FormToParams() && MayDiscardEdits(kCloseQuestion)) QDialog::accept();
}

void CKevoSensorMain::reject() {
  // The close box and "Exit" arrive here too: QDialog turns a close request into reject().
  if (MayDiscardEdits(kCloseQuestion)) QDialog::reject();
}

bool CKevoSensorMain::MayDiscardEdits(const QString& question) {
  return !edits_.Unsaved() || gui::MayDiscard(messages_, this, question);
}

void CKevoSensorMain::keyPressEvent(QKeyEvent* event) {
  // Enter ends the window only from the settings form. Elsewhere it keeps the dialog's meaning,
  // which presses a focused button; the calibration table's cells take it themselves to move on.
  // Escape keeps the dialog's meaning: reject().
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && IsSettingsFormControl(focusWidget())) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool CKevoSensorMain::IsSettingsFormControl(const QWidget* widget) const {
  if (widget == nullptr) return false;
  const QWidget* const form[] = {levelMin_, levelMax_, outputType_, filterTime_, mode_,      prefix_,
                                 postfix_,  interval_, length_,     address_,    autocalib_, baud_};
  return std::find(std::begin(form), std::end(form), widget) != std::end(form) ||
         std::find(radios_.begin(), radios_.end(), widget) != radios_.end();
}

void CKevoSensorMain::TrackEdits() {
  // Only the user's own changes count: the signals below are not raised by setText or
  // setCurrentIndex, which is how the window shows values it loaded.
  const auto edited = [this] { edits_.Edited(UnsavedEdits::kForm); };
  for (QLineEdit* edit : {levelMin_, levelMax_, filterTime_, prefix_, postfix_, interval_, length_, address_})
    connect(edit, &QLineEdit::textEdited, this, edited);
  for (QComboBox* list : {outputType_, mode_, autocalib_, baud_}) connect(list, &QComboBox::activated, this, edited);
  connect(radioGroup_, &QButtonGroup::idClicked, this, edited);
  calibrationPage_->SetTableListener([this](pages::TableEvent event) {
    if (event == pages::TableEvent::Edited) edits_.Edited(UnsavedEdits::kTable);
    else edits_.Clean(UnsavedEdits::kTable);
  });
}

void CKevoSensorMain::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  panel_ = new QWidget(this);
  panel_->setObjectName(QStringLiteral("panel"));
  layout->addWidget(panel_);

  const gui::DialogUnits du(font());
  panel_->setFixedSize(du.X(547), du.Y(374));

  // Under the form, shown only while a port needs the user's attention. Plain text: a device
  // name is never read as markup.
  portNotice_ = new QLabel(this);
  portNotice_->setObjectName(QStringLiteral("portNotice"));
  portNotice_->setTextFormat(Qt::PlainText);
  portNotice_->setWordWrap(true);
  portNotice_->setTextInteractionFlags(Qt::TextSelectableByMouse);  // the command can be copied
  portNotice_->setFixedWidth(panel_->width());
  portNotice_->setStyleSheet(
      QStringLiteral("QLabel { background: #fff4ce; color: #4d3800; border-top: 1px solid #d9b44a; padding: 6px; }"));
  portNotice_->hide();
  layout->addWidget(portNotice_);

  auto group = [&](int id, const char* name, const char* text, int x, int y, int w, int h) {
    auto* g = new QGroupBox(QString::fromUtf8(text), panel_);
    g->setObjectName(id != 0 ? Id(id) : QString::fromUtf8(name));
    g->setGeometry(du.Rect(x, y, w, h));
    return g;
  };
  auto label = [&](int id, const char* name, const char* text, int x, int y, int w, int h) {
    auto* l = new QLabel(QString::fromUtf8(text), panel_);
    l->setObjectName(id != 0 ? Id(id) : QString::fromUtf8(name));
    l->setGeometry(du.Rect(x, y, w, h));
    return l;
  };
  auto formLabel = [&](int id, const char* name, const char* text, int y) {
    return label(id, name, text, 12, y, kFormLabelRight - 12, 8);
  };
  auto edit = [&](int id, int x, int y, int w) {
    auto* e = new QLineEdit(panel_);
    e->setObjectName(Id(id));
    e->setGeometry(du.Rect(x, y, w, 12));
    return e;
  };
  auto combo = [&](int id, int x, int y, int w) {
    auto* c = new QComboBox(panel_);
    c->setObjectName(Id(id));
    // The closed list is as tall as an edit box; its drop-down shows every entry in full.
    c->setGeometry(du.X(x), du.Y(y), du.X(w), std::max(du.Y(12), c->sizeHint().height()));
    return c;
  };

  // Group boxes first: they lie behind the controls they frame.
  group(0, "sensorConfigurations", "Sensor Configurations", 7, 7, 164, 300);
  group(IDC_STATIC_PARAMETER_SELECTION, nullptr, "Parameter selection", 7, 315, 164, 53);
  group(IDC_STATIC_COM_PORT_SETTINGS, nullptr, "Com Port Settings", 184, 7, 356, 38);
  group(0, "infoDevice", "Info device", 184, 316, 356, 52);

  formLabel(IDC_STATIC_LEVEL_MIN, nullptr, "Level min (1.0 ... 8.0V)", 29);
  levelMin_ = edit(IDC_LEVEL_MIN, 115, 26, 49);
  formLabel(IDC_STATIC_LEVEL_MAX, nullptr, "Level max (2.0 ... 9.0V)", 54);
  levelMax_ = edit(IDC_LEVEL_MAX, 115, 51, 49);
  formLabel(IDC_STATIC_OUTPUT_TYPE, nullptr, "Output type", 79);
  outputType_ = combo(IDC_OUTPUT_TYPE, 115, 76, 49);
  formLabel(IDC_STATIC_FILTER_TIME, nullptr, "Filter time (s)", 104);
  filterTime_ = edit(IDC_FILTER_TIME, 115, 101, 49);
  AcceptDigitsOnly(filterTime_);
  formLabel(IDC_STATIC_TRANSMISSION_MODE, nullptr, "Automatic transmission mode", 129);
  mode_ = combo(IDC_TRANSMISSION_MODE, 115, 126, 49);
  formLabel(IDC_STATIC_PREFIX, nullptr, "Prefix", 154);
  prefix_ = edit(IDC_PREFIX, 115, 151, 49);
  prefix_->setMaxLength(kTextFieldMaxChars);
  formLabel(IDC_STATIC_POSTFIX, nullptr, "Postfix", 179);
  postfix_ = edit(IDC_POSTFIX, 115, 176, 49);
  postfix_->setMaxLength(kTextFieldMaxChars);
  formLabel(IDC_STATIC_MESSAGE_INTERVAL, nullptr, "Message interval (s)", 204);
  interval_ = edit(IDC_MESSAGE_INTERVAL, 115, 201, 49);
  AcceptDigitsOnly(interval_);
  formLabel(IDC_STATIC_ACTUAL_LENGTH, nullptr, "Actual length (mm)", 229);
  length_ = edit(IDC_ACTUAL_LENGTH, 115, 226, 49);
  AcceptDigitsOnly(length_);
  formLabel(IDC_STATIC_ADDRESS, nullptr, "Address (0-254)", 253);
  address_ = edit(IDC_ADDRESS, 115, 250, 48);
  AcceptDigitsOnly(address_);
  formLabel(0, "autocalibCaption", "Autocalib feature", 279);
  autocalib_ = combo(IDC_AUTOCALIB, 115, 277, 48);

  radioGroup_ = new QButtonGroup(this);
  const struct {
    int id;
    const char* text;
    int x, y, w;
  } radios[] = {{IDC_PARAM_UNITS, "Units (0-4095)", 18, 327, 90},
                {IDC_PARAM_VOLUME_LITERS, "Volume (liter)", 18, 351, 90},
                {IDC_PARAM_LEVEL_MM, "Level (mm)", 113, 327, 55},
                {IDC_PARAM_VOLUME_PERCENT, "Volume (%)", 113, 351, 55}};
  for (int i = 0; i < 4; ++i) {
    auto* r = new QRadioButton(QString::fromUtf8(radios[i].text), panel_);
    r->setObjectName(Id(radios[i].id));
    r->setGeometry(du.X(radios[i].x), du.Y(radios[i].y), du.X(radios[i].w), std::max(du.Y(10), r->sizeHint().height()));
    radioGroup_->addButton(r, i);
    radios_[static_cast<std::size_t>(i)] = r;
  }

  label(IDC_STATIC_COM_PORT, nullptr, "COM Port", 193, 24, 43, 10);
  port_ = edit(IDC_COM_PORT, 237, 23, 42);
  port_->setReadOnly(true);
  port_->setEnabled(false);
  label(IDC_STATIC_BAUD_RATE, nullptr, "Baud rate", 400, 24, 70, 10)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  baud_ = combo(IDC_BAUD_RATE, 471, 23, 48);

  label(IDC_STATIC_FW_VERSION, nullptr, "Firmware version:", 203, 328, 120, 11);
  label(IDC_STATIC_DEVICE_ID, nullptr, "Device ID:", 410, 328, 113, 11);
  label(IDC_STATIC_HW_VERSION, nullptr, "HW version", 203, 352, 120, 11);
  label(IDC_STATIC_BOOT_VERSION, nullptr, "Boot version", 410, 352, 113, 11);

  // The sheet fills the right-hand column between "Com Port Settings" and "Info device".
  sheet_ = new QTabWidget(panel_);
  sheet_->setObjectName(QStringLiteral("sheet"));
  sheet_->setGeometry(du.Rect(184, 48, 356, 265));

  connect(outputType_, &QComboBox::activated, this, [this](int) { UpdateLevelLabels(); });
  connect(mode_, &QComboBox::activated, this, [this](int) { ApplyModeRule(); });
}

void CKevoSensorMain::BuildMenu() {
  auto* bar = new QMenuBar(this);
  bar->setObjectName(QStringLiteral("menu"));
  bar->setNativeMenuBar(false);
  layout()->setMenuBar(bar);
  // Every command has an access key ("&"), unique within its menu; the common file and sensor
  // commands also have the desktop's usual shortcut, which the menu shows beside them. Alt with a
  // letter reaches the menu bar also from an edit box: a line edit lets it pass as a shortcut.
  auto add = [this](QMenu* menu, const char* text, int id, const QKeySequence& shortcut = {}) {
    QAction* action = menu->addAction(QString::fromUtf8(text));
    action->setObjectName(Id(id));
    action->setShortcut(shortcut);
    connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
  };
  QMenu* sensor = bar->addMenu(QStringLiteral("&Sensor"));
  sensor->setObjectName(QStringLiteral("sensorMenu"));
  add(sensor, "Factory &reset", ID_FACTORY_RESET);
  add(sensor, "&Change Password", ID_CHANGE_PASSWORD);
  add(sensor, "Forget remembered &password", ID_FORGET_PASSWORD);
  // Greyed out while nothing is remembered; looked at each time the menu opens.
  connect(sensor, &QMenu::aboutToShow, this,
          [this] { MenuAction(ID_FORGET_PASSWORD)->setEnabled(PasswordRemembered() && !forgetting_); });
  QMenu* load = sensor->addMenu(QStringLiteral("&Load Config"));
  load->setObjectName(QStringLiteral("loadConfigMenu"));
  add(load, "From &Sensor", ID_LOAD_FROM_SENSOR, QKeySequence(Qt::Key_F5));
  add(load, "From &File", ID_LOAD_FROM_FILE, QKeySequence(Qt::CTRL | Qt::Key_O));
  add(load, "&Default", ID_LOAD_DEFAULT);
  QMenu* save = sensor->addMenu(QStringLiteral("&Save Config"));
  save->setObjectName(QStringLiteral("saveConfigMenu"));
  add(save, "To &Sensor", ID_SAVE_TO_SENSOR, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  add(save, "To &File", ID_SAVE_TO_FILE, QKeySequence(Qt::CTRL | Qt::Key_S));
  add(sensor, "&Installation report…", ID_INSTALLATION_REPORT);
  add(sensor, "&Update Firmware", ID_UPDATE_FIRMWARE);
  add(sensor, "Set &empty", ID_SET_EMPTY);
  add(sensor, "Set &full", ID_SET_FULL);
  add(sensor, "&Job Log…", ID_JOB_LOG);
  add(sensor, "E&xit", ID_EXIT, QKeySequence(Qt::CTRL | Qt::Key_Q));
  QMenu* language = bar->addMenu(QStringLiteral("&Language"));
  language->setObjectName(QStringLiteral("languageMenu"));
  add(language, "&English", ID_LANGUAGE_ENGLISH);
  add(language, "&Vietnamese", ID_LANGUAGE_VIETNAMESE);
  QMenu* help = bar->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("helpMenu"));
  add(help, "&About ", ID_ABOUT, QKeySequence(Qt::Key_F1));
  // F10 opens the first menu, as on the desktop; the arrow keys go on from there.
  auto* f10 = new QAction(this);
  f10->setObjectName(QStringLiteral("menuBarKey"));
  f10->setShortcut(QKeySequence(Qt::Key_F10));
  addAction(f10);
  connect(f10, &QAction::triggered, bar, [bar] {
    if (!bar->actions().isEmpty()) bar->setActiveAction(bar->actions().constFirst());
  });
}

void CKevoSensorMain::FillLists() {
  outputType_->addItems({QStringLiteral("Analog"), QStringLiteral("Freq")});
  mode_->addItems({QStringLiteral("OFF"), QStringLiteral("HEX"), QStringLiteral("ASCII"), QStringLiteral("ASCII-EXT"),
                   QStringLiteral("ASCII-EXT-DVT")});
  // Sorted alphabetically, as the list shows them.
  autocalib_->addItems({QStringLiteral("Disable"), QStringLiteral("Enable")});
  for (const std::uint32_t rate : kBaudRates) baud_->addItem(QString::number(rate));
  for (QComboBox* list : {outputType_, mode_, autocalib_, baud_}) {
    list->setCurrentIndex(0);
    list->view()->setMinimumWidth(list->view()->sizeHintForColumn(0) + 8);
  }
  // The closed boxes show every entry in full ("ASCII-EXT-DVT" is wider than the form's column):
  // a list too narrow grows to the left over its caption, which wraps.
  const int gap = gui::DialogUnits(font()).X(2);
  const std::pair<QComboBox*, QLabel*> captioned[] = {
      {outputType_, qobject_cast<QLabel*>(Control(IDC_STATIC_OUTPUT_TYPE))},
      {mode_, qobject_cast<QLabel*>(Control(IDC_STATIC_TRANSMISSION_MODE))},
      {autocalib_, panel_->findChild<QLabel*>(QStringLiteral("autocalibCaption"), Qt::FindDirectChildrenOnly)},
      {baud_, qobject_cast<QLabel*>(Control(IDC_STATIC_BAUD_RATE))}};
  for (const auto& [list, caption] : captioned)
    if (caption != nullptr) gui::FitToLongestEntry(*list, *caption, gap);
}

void CKevoSensorMain::Initialise() {
  ShowValues();
  outputPage_ = new pages::CSensorOutputPage(link_.records, *services_.files);
  calibrationPage_ = new pages::CCalibrationTablePage(link_.records, messages_, *services_.files);
  historyPage_ = new pages::CHistoryPage(link_.records);
  calibrationPage_->SetTransferRequest([this](pages::TableTransferKind kind) { TransferTable(kind); });
  calibrationPage_->SetUnsavedTableQuery([this] { return edits_.Unsaved(UnsavedEdits::kTable); });
  for (pages::CSensorPage* page :
       {static_cast<pages::CSensorPage*>(outputPage_), static_cast<pages::CSensorPage*>(calibrationPage_),
        static_cast<pages::CSensorPage*>(historyPage_)})
    sheet_->addTab(page, page->title());
  connect(sheet_, &QTabWidget::currentChanged, this, [this](int) {
    if (auto* page = ActivePage()) page->OnSetActive();
  });
  outputPage_->OnSetActive();  // the sheet shows its first page at once
  TrackEdits();
  jobs_.SetAppendedListener([this](std::uint64_t ticket) {
    if (jobLogDialog_ != nullptr && jobLogDialog_->isVisible()) jobLogDialog_->Reload(ticket);
  });

  FillLists();
  authenticated_ = false;
  CreatePasswordFolder(services_.profileDir);
  // Until the store answers nothing counts as remembered, so a save in the meantime asks for the
  // password rather than wait. A password confirmed at such a prompt is newer than the stored one.
  remembered_ = PasswordBytes{};
  rememberedStore_.Load([window = QPointer<CKevoSensorMain>(this)](const PasswordBytes& stored) {
    if (window && !window->rememberedByPrompt_) window->remembered_ = stored;
  });
  ForgetSensorPassword();
  EnableControlsForSensorType(SENSOR_TYPE_NONE);
  outputPage_->ShowLinkState(LinkState::Searching, std::string());
  link_.StartInitThread(notifier_);
}

void CKevoSensorMain::ForgetSensorPassword() {
  link_.records.Edit([](RecordData& d) {
    std::fill(std::begin(d.params.password), std::end(d.params.password), '\0');
    d.params.password[0] = kPasswordPlaceholder;
  });
}

void CKevoSensorMain::RestartConnection() {
  // The placeholder goes back with the rest: until the profile is read again, nothing may be
  // authenticated against a zeroed password or saved over the sensor's settings.
  link_.records.Edit([](RecordData& d) { d.params = ParameterBlock{}; });
  ForgetSensorPassword();
  link_.StartInitThread(notifier_);
}

QWidget* CKevoSensorMain::Control(int id) const {
  return panel_->findChild<QWidget*>(Id(id), Qt::FindDirectChildrenOnly);
}

QAction* CKevoSensorMain::MenuAction(int id) const { return findChild<QAction*>(Id(id)); }

pages::CSensorPage* CKevoSensorMain::ActivePage() const {
  return dynamic_cast<pages::CSensorPage*>(sheet_->currentWidget());
}

void CKevoSensorMain::ShowIdentity() {
  const RecordData d = link_.records.Snapshot();
  auto setLabel = [this](int id, const QString& text) {
    if (auto* l = qobject_cast<QLabel*>(Control(id))) l->setText(text);
  };
  setLabel(IDC_STATIC_DEVICE_ID, QStringLiteral("Serial ID: ") + SerialText(d.params.device.serialId));
  const FirmwareVersion& v = d.params.fwVersion;
  setLabel(IDC_STATIC_FW_VERSION, QStringLiteral("FW version: %1.%2.%3").arg(v.major).arg(v.minor).arg(v.patch));
  if (v.major == 1) {
    setLabel(IDC_STATIC_HW_VERSION, QStringLiteral("HW version: N/A"));
    setLabel(IDC_STATIC_BOOT_VERSION, QStringLiteral("Boot Version:N/A"));
  } else {
    setLabel(IDC_STATIC_HW_VERSION,
             QStringLiteral("HW version: ") + QString::fromStdString(text::CodePageToUtf8(FieldText(d.hwVersion))));
    setLabel(IDC_STATIC_BOOT_VERSION,
             QStringLiteral("Boot Version: ") + QString::fromStdString(text::CodePageToUtf8(FieldText(d.bootVersion))));
  }
  ShowValues();
  const std::string portName = link_.sensor.portName();
  port_->setText(QString::fromStdString(portName));
  // The adapter behind the port, as `naructl ports` names it; a slow one is told once.
  const std::optional<PortInfo> adapter = DescribePort(portName);
  port_->setToolTip(adapter ? QString::fromStdString(PortSummary(*adapter)) : QString());
  if (const std::optional<std::string> slow = SlowAdapterNoticeOnce(portName)) {
    portNotice_->setText(QString::fromStdString(*slow));
    portNotice_->show();
  }
  const std::uint32_t rate = link_.sensor.baudRate();
  for (std::size_t i = 0; i < std::size(kBaudRates); ++i)
    if (kBaudRates[i] == rate) {
      baud_->setCurrentIndex(static_cast<int>(i));
      values_.baudIndex = static_cast<int>(i);
    }
}

void CKevoSensorMain::TraceShown(const char* what, std::initializer_list<int> ids) const {
  if (!trace::Enabled()) return;
  QStringList texts;
  for (const int id : ids) {
    const auto* control = findChild<const QWidget*>(Id(id));  // on the panel or a page
    if (const auto* label = qobject_cast<const QLabel*>(control)) texts << label->text();
    else if (const auto* edit = qobject_cast<const QLineEdit*>(control)) texts << edit->text();
  }
  NARU_TRACE(std::string("Window shows ") + what + ": " + texts.join(QStringLiteral(", ")).toStdString() + "\r\n");
}

void CKevoSensorMain::ShowPortProblems(const PortProblems& problems) {
  QStringList lines;
  for (const PortProblem& problem : problems) lines << QString::fromStdString(PortProblemAdvice(problem));
  portNotice_->setText(lines.join(QLatin1Char('\n')));
  portNotice_->setVisible(!problems.empty());
}

void CKevoSensorMain::OnLinkState(LinkState state, const std::string& port) {
  outputPage_->ShowLinkState(state, port);
  if (state == LinkState::Lost) {
    port_->clear();
    port_->setToolTip(QString());
  }
}

void CKevoSensorMain::CheckSameSensor() {
  const std::uint32_t serial = link_.records.Snapshot().params.device.serialId;
  const bool another = knownSerial_.has_value() && *knownSerial_ != serial;
  knownSerial_ = serial;
  if (!another) return;
  // The form and the password that was checked belong to the sensor that was here before:
  // nothing may be written to this one until its own settings are loaded.
  authenticated_ = false;
  ForgetSensorPassword();
  messages_.Show(this, QStringLiteral("Warning"),
                 QStringLiteral("Another sensor answers now: serial ID %1 on %2.\r\n"
                                "The settings in the form belong to the sensor that was connected before. "
                                "Load this sensor's settings (Load Config > From Sensor) before writing to it.")
                     .arg(SerialText(serial), QString::fromStdString(link_.sensor.portName())),
                 gui::MsgIcon::Warning, gui::MsgButtons::Ok);
}

void CKevoSensorMain::OnSensorOperation(std::uint8_t op, std::uint8_t phase) {
  jobs_.OnOperation(op, phase);
  switch (op) {
    case OP_INIT_DATA:
      ShowIdentity();
      if (phase == PHASE_DONE) {
        CheckSameSensor();
        TraceShown("the sensor", {IDC_STATIC_DEVICE_ID, IDC_STATIC_FW_VERSION});
        traceNextReading_ = true;
        // Found again: a write it did not answer is settled before anything else is written.
        if (unresolved_) StartResolve();
      }
      return;
    case OP_LOAD_PROFILE:
      if (phase == PHASE_DONE) {
        ParamsToForm();
        edits_.Clean(UnsavedEdits::kAll);
        EnableControlsForSensorType(link_.records.Snapshot().sensorType);
        Tell(QStringLiteral("Inform"), QStringLiteral("Load profile from device is done!"), gui::MsgIcon::Information);
      } else if (phase == PHASE_FAILED) {
        Tell(QStringLiteral("Inform"), QStringLiteral("Load profile from device is failure!"), gui::MsgIcon::Error);
      }
      return;
    case OP_SAVE_PROFILE:
    case OP_SAVE_PASSWORD:
    case OP_SET_EMPTY:
    case OP_SET_FULL:
    case OP_FACTORY_RESET: {
      if (phase == PHASE_STARTED) return;
      if (writesInFlight_ > 0) --writesInFlight_;
      EndedWrite ended;
      ended.succeeded = phase == PHASE_DONE;
      if (auto running = jobs_.Take(op)) ended.write = std::move(*running);
      else ended.write = RunningWrite{op, link_.records.Snapshot(), jobs_.onSensor()};
      const auto outcome =
          std::find_if(outcomes_.begin(), outcomes_.end(), [op](const WriteOutcome& o) { return o.op == op; });
      if (outcome != outcomes_.end()) {
        ended.outcome = *outcome;
        outcomes_.erase(outcome);
      } else {
        // No account came: what it sent is unknown unless it ended well.
        ended.outcome = UnsentOutcome(op);
        for (GroupOutcome& group : ended.outcome.groups)
          group.state = ended.succeeded ? GroupState::Written : GroupState::Unknown;
      }
      if (op == OP_SAVE_PROFILE && !pendingSaves_.empty()) {
        ended.mark = pendingSaves_.front();
        pendingSaves_.pop_front();
      }
      if (ended.succeeded) EnableControlsForSensorType(link_.records.Snapshot().sensorType);
      // A save is always compared with what the sensor sends back; another write is read back
      // only to settle what no answer told.
      const bool readBack = op == OP_SAVE_PROFILE || ended.outcome.AnyUnknown();
      EndWrite(std::move(ended), readBack);
      return;
    }
    case OP_LOAD_WORKING_PARAMETERS:
      if (phase != PHASE_DONE) return;
      // The refresh ends "done" even when its read failed (its device gone included); only a
      // fresh reading is live.
      if (link_.LastRefreshFresh() && !outputPage_->live()) outputPage_->ShowLive();
      // Trend and recording take every fresh reading, whichever page is in front.
      if (link_.LastRefreshFresh()) outputPage_->AddReading(link_.records.Snapshot(), std::chrono::system_clock::now());
      if (ActivePage() == outputPage_) outputPage_->OnSetActive();
      else if (ActivePage() == calibrationPage_) calibrationPage_->UpdateLevelIndicator(link_.LastRefreshFresh());
      if (traceNextReading_ && link_.LastRefreshFresh() && ActivePage() == outputPage_) {
        traceNextReading_ = false;
        TraceShown("a live reading", {pages::IDC_OSC_FREQUENCY, pages::IDC_LEVEL_OUTPUT});
      }
      return;
    default: return;
  }
}

}  // namespace naru::app
