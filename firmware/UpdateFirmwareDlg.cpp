#include "firmware/UpdateFirmwareDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "gui/DialogUnits.h"
#include "link/PortList.h"
#include "link/PortNames.h"

namespace naru {
namespace {

QString Id(int id) { return QString::number(id); }

gui::MsgIcon IconOf(FirmwareDialogBox::Icon icon) {
  switch (icon) {
    case FirmwareDialogBox::Icon::Information: return gui::MsgIcon::Information;
    case FirmwareDialogBox::Icon::Warning: return gui::MsgIcon::Warning;
    case FirmwareDialogBox::Icon::Error: return gui::MsgIcon::Error;
  }
  return gui::MsgIcon::None;
}

/// How often a dialog whose "Program" is held back looks whether another dialog's run has ended.
constexpr int kIdleWatchMs = 250;

constexpr const char* kStopQuestion =
    "A firmware update is running. Stop it and close this window?\n\nThe update stops after the command in "
    "progress.";
constexpr const char* kStopInBootloader =
    " The sensor has already switched to its bootloader: it stays there, without its application, until it is "
    "recovered.";
constexpr const char* kStopUntouched = " The sensor has not been switched yet and keeps its old firmware.";

}  // namespace

CUpdateFirmwareDlg::CUpdateFirmwareDlg(UpdateFirmwareServices services, QWidget* parent)
    : QDialog(parent),
      services_(std::move(services)),
      log_(services_.clock ? services_.clock : FirmwareDialogLog::Clock(LocalTimeStamp)) {
  setWindowTitle(QStringLiteral("Update Firmware"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setFont(gui::DialogFont());
  const gui::DialogUnits du(font());
  // Taller than the 287 units of the original layout by the recovery row at the bottom.
  setFixedSize(du.X(311), du.Y(305));

  auto* warning = new QLabel(QStringLiteral("Warning! \nDo not interrupt power supply of the sensor while the loading "
                                            "process is in progress"),
                             this);
  warning->setWordWrap(true);
  warning->setGeometry(du.Rect(7, 16, 300, 28));
  (new QGroupBox(QStringLiteral("Firmware info"), this))->setGeometry(du.Rect(7, 49, 300, 38));
  (new QLabel(QStringLiteral("Path"), this))->setGeometry(du.Rect(14, 64, 16, 8));
  path_ = new QLineEdit(this);
  path_->setObjectName(Id(IDC_FW_PATH));
  path_->setGeometry(du.Rect(55, 60, 175, 14));
  auto* browse = new QPushButton(QStringLiteral("..."), this);
  browse->setObjectName(Id(IDC_FW_BROWSE));
  browse->setAutoDefault(false);
  browse->setGeometry(du.Rect(246, 60, 44, 14));
  connect(browse, &QPushButton::clicked, this, [this] { OnBnClickedBrowse(); });

  logView_ = new QPlainTextEdit(this);
  logView_->setObjectName(Id(IDC_FW_LOG));
  logView_->setReadOnly(true);
  logView_->setLineWrapMode(QPlainTextEdit::NoWrap);
  logView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  logView_->setGeometry(du.Rect(7, 90, 300, 127));

  (new QGroupBox(QStringLiteral("Erase flash options"), this))->setGeometry(du.Rect(7, 218, 300, 35));
  erasePages_ = new QRadioButton(QStringLiteral("Erase necessary pages (Recommended)"), this);
  erasePages_->setObjectName(Id(IDC_FW_ERASE_PAGES));
  // The caption may be wider in the font found than in the dialog font; it is never cut.
  erasePages_->setGeometry(du.Rect(21, 234, 144, 10));
  erasePages_->resize(std::max(erasePages_->width(), erasePages_->sizeHint().width()), erasePages_->height());
  eraseGlobal_ = new QRadioButton(QStringLiteral("Global erase"), this);
  eraseGlobal_->setObjectName(Id(IDC_FW_ERASE_GLOBAL));
  eraseGlobal_->setGeometry(du.Rect(211, 234, 55, 10));
  eraseGlobal_->setEnabled(false);  // nothing enables it
  auto* group = new QButtonGroup(this);
  group->addButton(erasePages_, ERASE_MODE_PAGES);
  group->addButton(eraseGlobal_, ERASE_MODE_GLOBAL);
  erasePages_->setChecked(true);

  progress_ = new QProgressBar(this);
  progress_->setObjectName(Id(IDC_FW_PROGRESS));
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  progress_->setGeometry(du.Rect(7, 256, 214, 19));
  program_ = new QPushButton(QStringLiteral("Program"), this);
  program_->setObjectName(Id(IDC_FW_PROGRAM));
  program_->setDefault(true);
  program_->setGeometry(du.Rect(238, 256, 56, 19));
  connect(program_, &QPushButton::clicked, this, [this] { OnBnClickedProgram(); });

  recover_ = new QCheckBox(QStringLiteral("The sensor does not answer? Recover a sensor in its bootloader"), this);
  recover_->setObjectName(Id(IDC_FW_RECOVER));
  recover_->setGeometry(du.Rect(7, 283, 225, 10));
  recover_->resize(std::max(recover_->width(), recover_->sizeHint().width()), recover_->height());
  recoverPort_ = new QComboBox(this);
  recoverPort_->setObjectName(Id(IDC_FW_RECOVER_PORT));
  recoverPort_->setGeometry(du.Rect(238, 281, 56, 14));
  recoverPort_->setEnabled(false);
  RefreshRecoveryPorts();
  connect(recover_, &QCheckBox::toggled, this, [this](bool on) {
    // An adapter plugged in after the dialog opened is offered once the box is ticked.
    if (on) RefreshRecoveryPorts();
    recoverPort_->setEnabled(on);
  });

  notifier_ = FirmwareUpdateNotifier::Create(this, [this](std::uint32_t w, std::int64_t l) { OnFirmwareUpdate(w, l); });

  // A run started from another dialog that was closed meanwhile holds "Program" back until it ends.
  idleWatch_ = new QTimer(this);
  idleWatch_->setInterval(kIdleWatchMs);
  connect(idleWatch_, &QTimer::timeout, this, [this] { RefreshProgramButton(); });
  RefreshProgramButton();
  ShowLog();  // empty
}

CUpdateFirmwareDlg::~CUpdateFirmwareDlg() { notifier_->Close(); }

QWidget* CUpdateFirmwareDlg::Control(int id) const { return findChild<QWidget*>(Id(id), Qt::FindDirectChildrenOnly); }

void CUpdateFirmwareDlg::done(int result) {
  if (runningHere_) {
    if (stopping_) return;  // already asked; the dialog closes when the run has ended
    const QString question = QString::fromUtf8(kStopQuestion) +
                             QString::fromUtf8(log_.sensorInBootloader() ? kStopInBootloader : kStopUntouched);
    if (services_.messages->Show(this, QStringLiteral("Warning"), question, gui::MsgIcon::Warning,
                                 gui::MsgButtons::YesNoDefaultNo) != gui::MsgAnswer::Yes)
      return;
    // The run may have reported its end while the question was open.
    if (!runningHere_) return done(result);
    stopping_ = true;
    closeResult_ = result;
    log_.OnStopRequested();
    ShowLog();
    services_.updater->RequestStop();
    return;
  }
  notifier_->Close();
  QDialog::done(result);
}

void CUpdateFirmwareDlg::RefreshRecoveryPorts() {
  const QString chosen = recoverPort_->currentText();
  recoverPort_->clear();
  recoverPort_->addItem(QStringLiteral("All ports"));
  for (const int n : PresentPorts()) recoverPort_->addItem(QString::fromStdString(PortName(n)));
  // The port chosen before stays chosen while it is there; else the search covers every port.
  recoverPort_->setCurrentIndex(std::max(0, recoverPort_->findText(chosen)));
}

void CUpdateFirmwareDlg::RefreshProgramButton() {
  const bool otherRun = !runningHere_ && services_.updater->Running();
  if (!services_.updater->Running()) ownRunEnding_ = false;
  program_->setEnabled(!runningHere_ && !otherRun);
  if (otherRun) {
    idleWatch_->start();
  } else {
    idleWatch_->stop();
  }
}

void CUpdateFirmwareDlg::ShowLog() {
  // The log only grows: only its new part goes into the view. Rewriting the whole text for each
  // dot made the worker wait ever longer for each line of a large image.
  const std::string& log = log_.text();
  if (shownLength_ > log.size()) shownLength_ = 0;
  QString part = QString::fromStdString(log.substr(shownLength_));
  shownLength_ = log.size();
  if (part.isEmpty()) return;
  part.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  logView_->moveCursor(QTextCursor::End);
  logView_->insertPlainText(part);
  logView_->verticalScrollBar()->setValue(logView_->verticalScrollBar()->maximum());
}

void CUpdateFirmwareDlg::ShowBox(const FirmwareDialogBox& box) {
  services_.messages->Show(this, QString::fromStdString(box.caption), QString::fromStdString(box.text),
                           IconOf(box.icon), gui::MsgButtons::Ok);
}

void CUpdateFirmwareDlg::OnBnClickedBrowse() {
  const std::optional<QString> chosen =
      services_.files->OpenFileName(this, QStringLiteral("Hex file (*.hex);;All Files (*)"));
  if (!chosen) {
    services_.messages->Show(this, QStringLiteral("Info"), QStringLiteral("Pls select the firmware file"),
                             gui::MsgIcon::Warning, gui::MsgButtons::Ok);
    return;
  }
  path_->setText(*chosen);
  log_.OnPathChosen(chosen->toStdString());
  ShowLog();
}

void CUpdateFirmwareDlg::OnBnClickedProgram() {
  if (runningHere_) return;
  // Our last run has sent its last notification; its thread may still be returning. It has
  // nothing left to wait for, so waiting for it is short.
  if (ownRunEnding_) services_.updater->WaitUntilIdle();
  ownRunEnding_ = false;
  if (services_.updater->Running()) {  // a run from a dialog closed meanwhile
    RefreshProgramButton();
    return;
  }
  program_->setEnabled(false);
  std::string error;
  std::optional<FirmwareSettings> settings = services_.settings ? services_.settings(&error) : std::nullopt;
  if (!settings) {
    // Without its pass phrase no firmware file can be read: nothing is started.
    services_.messages->Show(this, QStringLiteral("Upgrade firmware detail"),
                             QStringLiteral("The firmware update is not set up: ") + QString::fromStdString(error),
                             gui::MsgIcon::Error, gui::MsgButtons::Ok);
    RefreshProgramButton();
    return;
  }
  auto param = std::make_unique<UpgradeFwParam>();
  param->window = notifier_;
  param->path = QFile::encodeName(path_->text()).toStdString();  // as typed; the worker reports a bad path
  param->eraseMode = eraseGlobal_->isChecked() ? ERASE_MODE_GLOBAL : ERASE_MODE_PAGES;
  param->settings = std::move(*settings);
  param->recover = recover_->isChecked();
  if (param->recover && recoverPort_->currentIndex() > 0)
    param->recoveryPort = recoverPort_->currentText().toStdString();
  recoveryRun_ = param->recover;
  runningHere_ = true;
  if (!services_.updater->StartUpgrade(std::move(param))) {
    // Another dialog's run began in between; this one waits for it to end.
    runningHere_ = false;
    RefreshProgramButton();
  }
}

void CUpdateFirmwareDlg::OnFirmwareUpdate(std::uint32_t wParam, std::int64_t lParam) {
  const FirmwareDialogEffects effects = log_.OnFirmwareUpdate(wParam, lParam, services_.info->Get());
  progress_->setRange(0, log_.progressMax());
  progress_->setValue(log_.progressPosition());
  if (effects.restartConnection && services_.restartConnection) services_.restartConnection();
  ShowLog();
  for (const FirmwareDialogBox& box : effects.boxes) ShowBox(box);
  if (effects.enableProgram) {
    // The run's last notification: its thread ends right after this returns.
    runningHere_ = false;
    ownRunEnding_ = true;
    program_->setEnabled(true);
    // The recovery stopped the main window's discovery; whatever its end, the window looks for
    // the sensor again (after a success it has done so already).
    if (recoveryRun_ && !effects.restartConnection && services_.restartConnection) services_.restartConnection();
    recoveryRun_ = false;
    if (stopping_) {
      stopping_ = false;
      // Closed once this notification has returned, so the worker is not left waiting.
      QTimer::singleShot(0, this, [this] { done(closeResult_); });
    }
  }
}

}  // namespace naru
