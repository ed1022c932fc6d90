#pragma once
// The main window: the settings form, the sensor commands, the identity of the sensor and the
// three tab pages.
#include <QDialog>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/JobLogging.h"
#include "app/TableTransfer.h"
#include "app/core/MainWindowIds.h"
#include "app/core/SettingsModel.h"
#include "app/core/UnsavedEdits.h"
#include "app/platform/WindowNotifier.h"
#include "gui/FileDialogs.h"
#include "gui/MessageBoxes.h"
#include "link/SensorLink.h"
#include "settings/EnableRules.h"
#include "settings/FormValues.h"
#include "settings/Labels.h"
#include "settings/PasswordFile.h"

class QAction;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;

namespace naru::pages {
class CSensorPage;
class CSensorOutputPage;
class CCalibrationTablePage;
class CHistoryPage;
enum class TableTransferKind;
}  // namespace naru::pages

namespace naru::app {

class AdapterWatch;
class JobLogDialog;

/// What the window uses from outside; everything must outlive the window.
struct MainWindowServices {
  SensorLink* link = nullptr;
  gui::IMessageBoxes* messages = nullptr;
  gui::IFileDialogs* files = nullptr;
  ISecretStore* secrets = nullptr;
  /// The user's profile folder (HOME); the password file lives in its ".kevo".
  std::string profileDir;
  /// Opens the firmware update dialog; without one the command says that it is not available.
  std::function<void(QWidget* parent)> updateFirmware;
  /// True while a firmware update runs: closing the window then asks first.
  std::function<bool()> firmwareUpdateRunning;
  /// Asks the running firmware update to stop at its next command boundary.
  std::function<void()> stopFirmwareUpdate;
  /// Where the window's writes are logged; none when null.
  joblog::JobLog* jobLog = nullptr;
  /// Told, on the window's thread, each job the window logs (also without a log), as it logs it.
  std::function<void(const joblog::Job& job)> jobLogged;
};

inline constexpr const char* kWindowCaption = "NARU sensor 2.1.8 configurator build 201204";
/// The title of the validation message boxes.
inline constexpr const char* kApplicationTitle = "NARU configurator";

class CKevoSensorMain final : public QDialog {
 public:
  /// Builds the window and runs its initialisation: pages, lists, the start of reading the
  /// remembered password, the placeholder, disabled fields, and InitThread started with this
  /// window's handle.
  CKevoSensorMain(MainWindowServices services, QWidget* parent = nullptr);
  /// Drops further notifications and stops InitThread.
  ~CKevoSensorMain() override;

  // Operations of the form.
  bool FormToParams();
  void ParamsToForm();
  void EnableControlsForSensorType(std::uint8_t sensorType);
  void UpdateLevelLabels();

  /// Runs a menu command by its id; false for an unknown id.
  bool RunCommand(int id);
  /// Called by the firmware update after a successful update.
  void RestartConnection();

  /// The handler of the synchronous operation message; runs on the window's thread.
  void OnSensorOperation(std::uint8_t op, std::uint8_t phase);
  /// Shows the ports that the discovery could not use, with their fixes, in the notice line under
  /// the form ("portNotice"); hides it when the list is empty. Never a modal box: the scan goes on.
  void ShowPortProblems(const PortProblems& problems);
  /// The handler of the discovery thread's changes of state (searching, lost, found).
  void OnLinkState(LinkState state, const std::string& port);

  /// The window's own control with the given id (objectName), or null.
  [[nodiscard]] QWidget* Control(int id) const;
  [[nodiscard]] QAction* MenuAction(int id) const;
  [[nodiscard]] pages::CSensorOutputPage* outputPage() const { return outputPage_; }
  [[nodiscard]] pages::CCalibrationTablePage* calibrationPage() const { return calibrationPage_; }
  [[nodiscard]] pages::CHistoryPage* historyPage() const { return historyPage_; }
  [[nodiscard]] QTabWidget* sheet() const { return sheet_; }
  [[nodiscard]] Language language() const { return language_; }
  [[nodiscard]] const PasswordBytes& rememberedPassword() const { return remembered_; }
  [[nodiscard]] bool authenticated() const { return authenticated_; }
  [[nodiscard]] const std::shared_ptr<WindowNotifier>& notifier() const { return notifier_; }
  /// The job log view once "Job Log…" has opened it; null before.
  [[nodiscard]] JobLogDialog* jobLogDialog() const { return jobLogDialog_; }
  /// True while the form or the calibration table holds edits that have reached neither the
  /// sensor nor a file.
  [[nodiscard]] bool HasUnsavedEdits() const { return edits_.Unsaved(); }
  /// True while the form, or the calibration table, holds edits that have not reached the sensor.
  [[nodiscard]] bool HasUnsavedEdits(unsigned parts) const { return edits_.Unsaved(parts); }
  /// True while a write ended without an answer for some group and has not been read back since:
  /// nothing is written to that sensor until it has been.
  [[nodiscard]] bool WriteUnresolved() const { return unresolved_.has_value(); }
  /// The handler of a writing operation's account; runs on the window's thread just before the
  /// operation's final message.
  void OnWriteOutcome(const WriteOutcome& outcome);

  /// Enter in the settings form: ends the window once the form is valid and, with unsaved edits,
  /// once the user agrees.
  void accept() override;
  /// Escape, the close box and "Exit": end the window, asking first while edits are unsaved.
  void reject() override;
  void done(int result) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildControls();
  void BuildMenu();
  void FillLists();
  void Initialise();

  [[nodiscard]] FormTexts ReadControls() const;
  void ShowValues();
  void ShowValidationError(const FormError& error);
  /// During a firmware update: asks whether to stop it and close; true (with the stop asked
  /// for) when the window may close.
  bool ConfirmCloseDuringUpdate();
  [[nodiscard]] QWidget* FieldControl(FormField field) const;
  void ApplyEnables(const FieldEnables& enables);
  void ApplyModeRule();
  void TrackEdits();
  [[nodiscard]] bool IsSettingsFormControl(const QWidget* widget) const;
  /// True when nothing is unsaved or the user answers Yes to `question`.
  bool MayDiscardEdits(const QString& question);
  void SelectRadio(int index);
  void SetLanguage(Language language);
  [[nodiscard]] pages::CSensorPage* ActivePage() const;
  void ShowIdentity();
  /// Writes the texts that `ids` show to the trace, after `what`, on one line.
  void TraceShown(const char* what, std::initializer_list<int> ids) const;
  /// Puts the placeholder in the sensor's password: nothing is authenticated or saved until the
  /// profile has been read from the sensor.
  void ForgetSensorPassword();
  /// After an identity read: says so when another sensor (another serial number) answers than the
  /// one before, and makes the settings be loaded from it before anything is written.
  void CheckSameSensor();

  void LoadFromSensor();
  void SaveToSensor();
  bool Authenticate();
  void RememberInBackground(const PasswordBytes& password);
  void OnRememberFinished(const RememberedPassword::StoreOutcome& outcome);
  void LoadDefault();
  void ConfirmAndStart(const char* caption, const char* text, gui::MsgIcon icon, gui::MsgButtons buttons,
                       std::uint8_t op);
  void SaveToFile();
  void LoadFromFile();
  void ChangePassword();
  /// Removes the remembered password from the keyring and its file; says when it is done or why
  /// not. Never waits for the keyring.
  void ForgetPassword();
  void OnForgetFinished(const RememberedPassword::ForgetOutcome& outcome);
  /// True when a password is remembered (or is being remembered) for this user.
  [[nodiscard]] bool PasswordRemembered() const;
  void OpenJobLog();
  void About();
  void StartOperation(std::uint8_t op);
  /// The Calibration Table page's "Read table" and "Write table" (KevoSensorMainTable.cpp).
  void TransferTable(pages::TableTransferKind kind);
  void OnTableTransferred(const TableTransferResult& result, const UnsavedEdits::Mark& mark);

  /// A write that has ended, on its way to its account: read back, resolved, shown, logged.
  struct EndedWrite {
    RunningWrite write;
    WriteOutcome outcome;
    bool succeeded = false;  ///< the operation ended PHASE_DONE
    std::optional<UnsavedEdits::Mark> mark;
    std::string error;  ///< a table write's reason, when it did not end well
    /// A table write's points read back otherwise than written, one line each.
    std::vector<std::string> tableDifferences;
  };
  /// The final message of a writing operation: reads the sensor back when that can tell more,
  /// then FinishWrite.
  void EndWrite(EndedWrite ended, bool readBack);
  /// Resolves the account by what was read back (none: the sensor did not answer), then logs it,
  /// updates the unsaved edits and says it.
  void FinishWrite(EndedWrite ended, const std::optional<RecordData>& readBack);
  /// Starts the next read back that waits, or the resolving one.
  void PumpReadBacks();
  /// The parts of `mark` whose groups are all on the sensor as sent.
  [[nodiscard]] static unsigned PartsOnSensor(const WriteOutcome& outcome, const std::vector<std::string>& differing);
  /// False (after saying why) while an earlier write to this sensor is not resolved; starts its
  /// read back meanwhile.
  bool MayWrite();
  /// Reads the sensor back for the write that is not resolved, when nothing else reads.
  void StartResolve();
  void OnResolveRead(const TableTransferResult& result);
  /// Shows a message box unless the window is closing (then the log alone keeps the account).
  void Tell(const QString& caption, const QString& text, gui::MsgIcon icon);
  /// Waits, bounded, for the writes still running to end and be logged; logs the rest as stopped.
  void WaitForWrites();
  [[nodiscard]] bool WritesBusy() const;

  MainWindowServices services_;
  SensorLink& link_;
  gui::IMessageBoxes& messages_;
  RememberedPassword rememberedStore_;
  std::shared_ptr<WindowNotifier> notifier_;
  AdapterWatch* adapterWatch_ = nullptr;  // child: pulled and plugged-in adapters, told to the link
  JobLogging jobs_;

  FormValues values_;
  Language language_ = Language::English;
  bool authenticated_ = false;
  bool baudLocked_ = false;
  PasswordBytes remembered_{};
  UnsavedEdits edits_;
  /// Where the edits stood when each save to the sensor still running began, oldest first.
  std::deque<UnsavedEdits::Mark> pendingSaves_;
  /// The accounts of writing operations that arrived before their final message, oldest first.
  std::deque<WriteOutcome> outcomes_;
  /// A write whose unknown groups could not be read back yet.
  std::optional<EndedWrite> unresolved_;
  /// Writes waiting for their read back, oldest first.
  std::deque<EndedWrite> readBackQueue_;
  /// The unresolved write is to be read back as soon as nothing else reads.
  bool resolveWanted_ = false;
  /// Writing operations started and not yet ended.
  int writesInFlight_ = 0;
  /// The window is waiting for writes to end before it closes: no message boxes then.
  bool closing_ = false;
  std::optional<std::uint32_t> knownSerial_;  ///< the serial number of the sensor seen last
  /// Set when a sensor has been found: the trace then tells what the window shows of its first
  /// live reading (scripts watch the trace to know the window is up with a sensor).
  bool traceNextReading_ = false;
  /// A prompt confirmed a password this run: the stored one, if it arrives later, is older.
  bool rememberedByPrompt_ = false;
  /// The technician has been told once this run that the password could not be remembered.
  bool keyringNoticeShown_ = false;
  /// A Forget is waiting for the keyring.
  bool forgetting_ = false;
  JobLogDialog* jobLogDialog_ = nullptr;  ///< a child of the window, made on first use

  QWidget* panel_ = nullptr;
  QLabel* portNotice_ = nullptr;
  QLineEdit* levelMin_ = nullptr;
  QLineEdit* levelMax_ = nullptr;
  QComboBox* outputType_ = nullptr;
  QLineEdit* filterTime_ = nullptr;
  QComboBox* mode_ = nullptr;
  QLineEdit* prefix_ = nullptr;
  QLineEdit* postfix_ = nullptr;
  QLineEdit* interval_ = nullptr;
  QLineEdit* length_ = nullptr;
  QLineEdit* address_ = nullptr;
  QComboBox* autocalib_ = nullptr;
  std::array<QRadioButton*, 4> radios_{};
  QButtonGroup* radioGroup_ = nullptr;
  QLineEdit* port_ = nullptr;
  QComboBox* baud_ = nullptr;
  QTabWidget* sheet_ = nullptr;
  pages::CSensorOutputPage* outputPage_ = nullptr;
  pages::CCalibrationTablePage* calibrationPage_ = nullptr;
  pages::CHistoryPage* historyPage_ = nullptr;
  /// Last of the members: it is destroyed first, waiting for a transfer still on the line.
  TableTransfer tableTransfer_{link_};
  /// The read backs after writes, beside a table transfer.
  TableTransfer readBack_{link_};
};

}  // namespace naru::app
