// The menu commands of the main window.
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <filesystem>

#include "app/JobLogDialog.h"
#include "app/KevoSensorMain.h"
#include "app/PasswordDialogs.h"
#include "app/ReportCommand.h"
#include "app/core/SettingsModel.h"
#include "joblog/SensorJobs.h"
#include "link/Codes.h"
#include "link/Trace.h"
#include "settings/ConfigFile.h"
#include "settings/ProfileCheck.h"
#include "text/CodePage.h"

namespace naru::app {
namespace {

const QString kInform = QStringLiteral("Inform");
const QString kConfigFilter = QStringLiteral("KEVO Config File (*.kcfg);;All Files (*)");
const QString kLoadFromSensorQuestion =
    gui::DiscardQuestion(QStringLiteral("Loading from the sensor"), QStringLiteral("Load"), true);
const QString kLoadFromFileQuestion =
    gui::DiscardQuestion(QStringLiteral("Loading from a file"), QStringLiteral("Load"), true);

/// A text field of the sensor as the user types it: 8-bit characters up to the first zero byte.
QString FieldAsText(const char* field, std::size_t size) {
  return QString::fromStdString(text::CodePageToUtf8(FieldText(field, size)));
}

}  // namespace

bool CKevoSensorMain::RunCommand(int id) {
  switch (id) {
    case ID_LOAD_FROM_SENSOR: LoadFromSensor(); return true;
    case ID_SAVE_TO_SENSOR: SaveToSensor(); return true;
    case ID_LOAD_DEFAULT: LoadDefault(); return true;
    case ID_SET_EMPTY:
      ConfirmAndStart("Inform", "Do you want to setting Empty level?", gui::MsgIcon::None, gui::MsgButtons::YesNo,
                      OP_SET_EMPTY);
      return true;
    case ID_SET_FULL:
      ConfirmAndStart("Inform", "Do you want to setting Full level?", gui::MsgIcon::None, gui::MsgButtons::YesNo,
                      OP_SET_FULL);
      return true;
    case ID_FACTORY_RESET:
      ConfirmAndStart("Attention!",
                      "All sensor settings including the \"Empty-Full\" will be reset to\r\n their factory values. "
                      "Are you sure you want to reset?",
                      gui::MsgIcon::Warning, gui::MsgButtons::YesNoDefaultNo, OP_FACTORY_RESET);
      return true;
    case ID_SAVE_TO_FILE: SaveToFile(); return true;
    case ID_LOAD_FROM_FILE: LoadFromFile(); return true;
    case ID_CHANGE_PASSWORD: ChangePassword(); return true;
    case ID_FORGET_PASSWORD: ForgetPassword(); return true;
    case ID_JOB_LOG: OpenJobLog(); return true;
    case ID_UPDATE_FIRMWARE:
      if (services_.updateFirmware) {
        services_.updateFirmware(this);
        // The run was logged when it ended, before its dialog could be closed.
        if (jobLogDialog_ != nullptr && jobLogDialog_->isVisible()) jobLogDialog_->Reload();
      } else
        messages_.Show(this, kInform, QStringLiteral("Firmware update is not available in this build."),
                       gui::MsgIcon::Warning, gui::MsgButtons::Ok);
      return true;
    case ID_LANGUAGE_ENGLISH: SetLanguage(Language::English); return true;
    case ID_LANGUAGE_VIETNAMESE: SetLanguage(Language::Vietnamese); return true;
    case ID_ABOUT: About(); return true;
    case ID_INSTALLATION_REPORT: {
      // What the window shows now: the form as typed, the identity and the table of the page. A
      // report without the sensor's identity would certify nothing, so it needs one found first.
      if (link_.records.Snapshot().params.device.serialId == 0) {
        messages_.Show(this, kInform,
                       QStringLiteral("No sensor has been found yet: the report needs the sensor's identity."),
                       gui::MsgIcon::Warning, gui::MsgButtons::Ok);
        return true;
      }
      // The report certifies the sensor's settings: they must have been read from this sensor in
      // this run, and whatever the form holds otherwise is marked as not written to it.
      const RecordData records = link_.records.Snapshot();
      const std::optional<ParameterBlock>& held = jobs_.onSensor();
      if (!held || held->device.serialId != records.params.device.serialId) {
        messages_.Show(
            this, kInform,
            QStringLiteral("The report certifies the settings read from the sensor, and they have not "
                           "been read from the sensor %1 yet. Load them first (Sensor > Load Config > "
                           "From Sensor).")
                .arg(QString::number(records.params.device.serialId, 16).toUpper().rightJustified(8, QLatin1Char('0'))),
            gui::MsgIcon::Warning, gui::MsgButtons::Ok);
        return true;
      }
      const std::string port = link_.sensor.portName();
      const std::string where =
          port.empty() ? port : port + " at " + std::to_string(link_.sensor.baudRate()) + " bit/s";
      report::ReportSources sources{records, ReadControls(), language_, where, {}, {}, {}, {}, {}};
      FormValues sensorValues = values_;
      LoadForm(*held, sensorValues);
      sources.sensorForm = ShowForm(sensorValues);
      sources.sensorTable = held->calib;
      RunInstallationReport(this, messages_, *services_.files, std::move(sources));
      return true;
    }
    case ID_EXIT: close(); return true;
    default: return false;
  }
}

void CKevoSensorMain::StartOperation(std::uint8_t op) {
  if (!joblog::WriteOperationName(op).empty()) ++writesInFlight_;
  link_.StartOperation(notifier_, op);
}

void CKevoSensorMain::LoadFromSensor() {
  if (!MayDiscardEdits(kLoadFromSensorQuestion)) return;
  StartOperation(OP_LOAD_PROFILE);
}

bool CKevoSensorMain::Authenticate() {
  authenticated_ = false;
  PasswordBytes current{};
  const RecordData d = link_.records.Snapshot();
  std::copy(std::begin(d.params.password), std::end(d.params.password), current.begin());
  if (remembered_ == current) {
    authenticated_ = true;
    return true;
  }
  CPasswordRequestDlg dialog(messages_, FieldAsText(d.params.password, sizeof d.params.password), this);
  if (dialog.exec() != QDialog::Accepted) return false;
  authenticated_ = true;
  remembered_ = current;
  rememberedByPrompt_ = true;
  RememberInBackground(current);
  return true;
}

void CKevoSensorMain::RememberInBackground(const PasswordBytes& password) {
  // The store may first have the desktop ask for a keyring password, for as long as the user
  // takes: the save goes on at once, and the answer is handled whenever it comes, unless the
  // window is gone by then.
  rememberedStore_.Store(password,
                         [window = QPointer<CKevoSensorMain>(this)](const RememberedPassword::StoreOutcome& outcome) {
                           if (window) window->OnRememberFinished(outcome);
                         });
}

void CKevoSensorMain::OnRememberFinished(const RememberedPassword::StoreOutcome& outcome) {
  using Result = RememberedPassword::StoreResult;
  if (outcome.result != Result::NoSecretStore && outcome.result != Result::FileNotWritten) return;
  // Kept in memory, the password still counts for the rest of this run; the technician hears
  // once that the next run will ask again. Set first: the box below runs its own event loop.
  if (keyringNoticeShown_) return;
  keyringNoticeShown_ = true;
  const QString reason = QString::fromStdString(outcome.reason);
  const QString why = outcome.result == Result::NoSecretStore
                          ? QStringLiteral("the keyring refused it (%1)").arg(reason)
                          : QStringLiteral("the file %1 could not be written").arg(reason);
  messages_.Show(
      this, kInform,
      QStringLiteral("The password could not be remembered: %1. You will be asked for it again next time.").arg(why),
      gui::MsgIcon::Warning, gui::MsgButtons::Ok);
}

void CKevoSensorMain::SaveToSensor() {
  // Until a profile is loaded the window holds no password of the sensor's to check the typed
  // one against, and a save would write the form's start values over the sensor's settings.
  if (link_.records.Snapshot().params.password[0] == kPasswordPlaceholder) {
    messages_.Show(this, kInform,
                   QStringLiteral("Load the settings from the sensor first (Sensor > Load Config > From Sensor): "
                                  "the password you type is checked against the one read from the sensor."),
                   gui::MsgIcon::Warning, gui::MsgButtons::Ok);
    return;
  }
  if (!MayWrite()) return;
  if (!Authenticate()) return;
  if (!FormToParams()) return;
  pendingSaves_.push_back(edits_.Begin(UnsavedEdits::kAll));
  StartOperation(OP_SAVE_PROFILE);
}

void CKevoSensorMain::LoadDefault() {
  FormValues read = values_;
  const auto error = ReadForm(ReadControls(), read);
  values_ = read;
  if (error) ShowValidationError(*error);  // and the command goes on
  const RecordData d = link_.records.Snapshot();
  if (ApplyDefaults(d.sensorType, d.params, values_)) {
    edits_.Edited(UnsavedEdits::kForm);
    ShowValues();
    EnableControlsForSensorType(d.sensorType);
    return;
  }
  ShowValues();
}

void CKevoSensorMain::ConfirmAndStart(const char* caption, const char* text, gui::MsgIcon icon, gui::MsgButtons buttons,
                                      std::uint8_t op) {
  if (messages_.Show(this, QString::fromUtf8(caption), QString::fromUtf8(text), icon, buttons) == gui::MsgAnswer::No)
    return;
  if (!MayWrite()) return;
  StartOperation(op);
}

void CKevoSensorMain::SaveToFile() {
  const auto chosen = services_.files->SaveFileName(this, kConfigFilter);
  if (!chosen) {
    messages_.Show(this, kInform, QStringLiteral("Pls select the config file"), gui::MsgIcon::Warning,
                   gui::MsgButtons::Ok);
    return;
  }
  const std::string path = ConfigFilePath(QFile::encodeName(*chosen).toStdString());
  ConfigFileWriter writer;
  std::string reason;
  if (!writer.Open(path, &reason)) {
    NARU_TRACE("Error: create file \r\n");
    NARU_TRACEF("%s: %s \r\n", path.c_str(), reason.c_str());
    return;
  }
  if (!FormToParams()) return;
  std::string error;
  if (!writer.Write(link_.records.Snapshot().params, &error)) {
    messages_.Show(this, QStringLiteral("Error"),
                   QFile::decodeName(path.c_str()) + QStringLiteral("\n") + QString::fromStdString(error),
                   gui::MsgIcon::Error, gui::MsgButtons::Ok);
    return;
  }
  edits_.Clean(UnsavedEdits::kAll);  // the file holds the form and the table
  messages_.Show(this, kInform, QStringLiteral("Save config is done"), gui::MsgIcon::Information, gui::MsgButtons::Ok);
}

void CKevoSensorMain::LoadFromFile() {
  if (!MayDiscardEdits(kLoadFromFileQuestion)) return;
  const auto chosen = services_.files->OpenFileName(this, kConfigFilter);
  if (!chosen) {
    messages_.Show(this, kInform, QStringLiteral("Pls select the config file"), gui::MsgIcon::Warning,
                   gui::MsgButtons::Ok);
    return;
  }
  const std::string path = QFile::encodeName(*chosen).toStdString();
  ParameterBlock block = link_.records.Snapshot().params;
  std::string error;
  switch (ReadConfigFile(path, block, &error)) {
    case ConfigReadResult::OpenFailed:
      NARU_TRACE("Error: create file \r\n");
      NARU_TRACEF("%s: %s \r\n", path.c_str(), error.c_str());
      return;
    case ConfigReadResult::ReadFailed:
      messages_.Show(this, QStringLiteral("Error"), *chosen + QStringLiteral("\n") + QString::fromStdString(error),
                     gui::MsgIcon::Error, gui::MsgButtons::Ok);
      return;
    case ConfigReadResult::WrongSize:
      messages_.Show(this, QStringLiteral("Error"),
                     *chosen + QStringLiteral("\nThe file ") + QString::fromStdString(error) + QStringLiteral("."),
                     gui::MsgIcon::Error, gui::MsgButtons::Ok);
      return;
    case ConfigReadResult::Ok: break;
  }
  // Refused before the records or the form change: a save would send what the form refuses.
  if (const auto fault = CheckProfile(block)) {
    messages_.Show(this, QStringLiteral("Error"), *chosen + QStringLiteral("\n") + QString::fromStdString(fault->text),
                   gui::MsgIcon::Error, gui::MsgButtons::Ok);
    return;
  }
  link_.records.Edit([&block](RecordData& d) { d.params = block; });
  edits_.Clean(UnsavedEdits::kAll);
  messages_.Show(this, kInform, QStringLiteral("Load config from file is done"), gui::MsgIcon::Information,
                 gui::MsgButtons::Ok);
  ParamsToForm();
}

void CKevoSensorMain::ChangePassword() {
  if (!MayWrite()) return;
  const RecordData d = link_.records.Snapshot();
  CChangePasswordDlg dialog(
      messages_, FieldAsText(d.params.password, sizeof d.params.password),
      [this](const std::string& bytes) {
        link_.records.Edit([&bytes](RecordData& r) { SetFieldText(r.params.newPassword, bytes); });
        StartOperation(OP_SAVE_PASSWORD);
      },
      this);
  dialog.exec();
}

bool CKevoSensorMain::PasswordRemembered() const {
  if (remembered_ != PasswordBytes{}) return true;
  // Also when the keyring has not given it (locked, or not answered yet): the entry is still there.
  std::error_code ignored;
  return !services_.profileDir.empty() && std::filesystem::exists(PasswordFilePath(services_.profileDir), ignored);
}

void CKevoSensorMain::ForgetPassword() {
  if (forgetting_) return;
  if (!PasswordRemembered()) {
    messages_.Show(this, kInform, QStringLiteral("No password is remembered for this user."), gui::MsgIcon::Information,
                   gui::MsgButtons::Ok);
    return;
  }
  forgetting_ = true;
  // From now on nothing counts as remembered, whatever the keyring answers later: the next save
  // to the sensor asks for the password.
  remembered_ = PasswordBytes{};
  rememberedByPrompt_ = true;  // keeps a stored password that arrives late from counting again
  rememberedStore_.Forget([window = QPointer<CKevoSensorMain>(this)](const RememberedPassword::ForgetOutcome& outcome) {
    if (window) window->OnForgetFinished(outcome);
  });
}

void CKevoSensorMain::OnForgetFinished(const RememberedPassword::ForgetOutcome& outcome) {
  forgetting_ = false;
  using Result = RememberedPassword::ForgetResult;
  switch (outcome.result) {
    case Result::Forgotten:
      messages_.Show(this, kInform,
                     QStringLiteral("The remembered password has been forgotten. The next save to the sensor asks "
                                    "for the password."),
                     gui::MsgIcon::Information, gui::MsgButtons::Ok);
      return;
    case Result::NothingRemembered:
      messages_.Show(this, kInform, QStringLiteral("No password is remembered for this user."),
                     gui::MsgIcon::Information, gui::MsgButtons::Ok);
      return;
    case Result::StoreRefused:
      messages_.Show(this, kInform,
                     QStringLiteral("The remembered password could not be forgotten: the keyring refused (%1). It "
                                    "is not used for the rest of this run; try again once the keyring is unlocked.")
                         .arg(QString::fromStdString(outcome.reason)),
                     gui::MsgIcon::Warning, gui::MsgButtons::Ok);
      return;
  }
}

void CKevoSensorMain::OpenJobLog() {
  if (jobLogDialog_ == nullptr) jobLogDialog_ = new JobLogDialog(services_.jobLog, messages_, *services_.files, this);
  if (jobLogDialog_->isVisible()) jobLogDialog_->Reload();
  else jobLogDialog_->show();  // reads the log as it shows
  jobLogDialog_->raise();
  jobLogDialog_->activateWindow();
}

void CKevoSensorMain::About() {
  messages_.Show(this, QStringLiteral("About the program"),
                 QStringLiteral("NARU sensor configurator 2.1.8\n\n"
                                "Finds a NARU capacitive fuel level sensor on the serial ports, shows its live "
                                "readings, and loads, edits and saves its settings, calibration and password."),
                 gui::MsgIcon::Information, gui::MsgButtons::Ok);
}

}  // namespace naru::app
