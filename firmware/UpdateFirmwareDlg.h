#pragma once
// The firmware update dialog: a firmware file, a "Program" button, a time-stamped log and a
// progress bar. The run happens on the updater's worker thread, which reports back with
// synchronous WM_FIRMWARE_UPDATE notifications.
#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "firmware/FirmwareUpdateNotifier.h"
#include "firmware/UpdateFirmwareDlgIds.h"
#include "firmware/core/FirmwareDialogLog.h"
#include "firmware/core/FirmwareSettings.h"
#include "firmware/core/UpgradeWorker.h"
#include "gui/FileDialogs.h"
#include "gui/MessageBoxes.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;

namespace naru {

/// What the dialog works with; everything must outlive the dialog.
struct UpdateFirmwareServices {
  CFirmwareUpdater* updater = nullptr;     ///< the program's one updater: one run at a time
  FirmwareImageInfoStore* info = nullptr;  ///< the store the updater fills
  gui::IMessageBoxes* messages = nullptr;
  gui::IFileDialogs* files = nullptr;
  /// The pass phrase and check line, or nothing with a message for a person.
  std::function<std::optional<FirmwareSettings>(std::string* error)> settings;
  /// The main window's RestartConnection, run on success while the notification is handled.
  std::function<void()> restartConnection;
  /// The time stamp of each log line (the local time when empty).
  FirmwareDialogLog::Clock clock;
};

class CUpdateFirmwareDlg final : public QDialog {
 public:
  explicit CUpdateFirmwareDlg(UpdateFirmwareServices services, QWidget* parent = nullptr);
  /// Drops the notifications of a run still going on; the run itself goes on.
  ~CUpdateFirmwareDlg() override;

  void OnBnClickedBrowse();
  void OnBnClickedProgram();
  /// The handler of WM_FIRMWARE_UPDATE; runs on the dialog's thread.
  void OnFirmwareUpdate(std::uint32_t wParam, std::int64_t lParam);

  /// The control with the given id (its objectName), or null.
  [[nodiscard]] QWidget* Control(int id) const;
  /// The log as kept (lines end in "\r\n").
  [[nodiscard]] const std::string& logText() const { return log_.text(); }

  /// Escape and the close box close the dialog. During a run they ask first; a confirmed close
  /// asks the run to stop at its next command boundary, and the dialog closes once the run has
  /// reported its end (and what became of the sensor).
  void done(int result) override;

 private:
  void ShowLog();
  void RefreshProgramButton();
  /// Fills the recovery's port list: "All ports", then the ports present now.
  void RefreshRecoveryPorts();
  void ShowBox(const FirmwareDialogBox& box);

  UpdateFirmwareServices services_;
  FirmwareDialogLog log_;
  std::shared_ptr<FirmwareUpdateNotifier> notifier_;
  bool runningHere_ = false;
  bool ownRunEnding_ = false;  ///< our run has reported its end; its thread may still be returning
  bool recoveryRun_ = false;   ///< our run recovers a sensor in its bootloader
  bool stopping_ = false;      ///< the user asked our run to stop; the dialog closes at its end
  int closeResult_ = 0;
  std::size_t shownLength_ = 0;  ///< how much of the log the view shows

  QLineEdit* path_ = nullptr;
  QPlainTextEdit* logView_ = nullptr;
  QRadioButton* erasePages_ = nullptr;
  QRadioButton* eraseGlobal_ = nullptr;
  QCheckBox* recover_ = nullptr;
  QComboBox* recoverPort_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* program_ = nullptr;
  QTimer* idleWatch_ = nullptr;
};

}  // namespace naru
