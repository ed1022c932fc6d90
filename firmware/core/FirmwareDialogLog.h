#pragma once
// The firmware update dialog without widgets: its log text, its progress bar and what each
// WM_FIRMWARE_UPDATE notification asks of the dialog.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "firmware/core/FirmwareFile.h"

namespace naru {

/// The local time as "hh:mm:ss - ".
[[nodiscard]] std::string LocalTimeStamp();

/// A message box the dialog shows.
struct FirmwareDialogBox {
  enum class Icon { Information, Warning, Error };
  std::string caption;
  std::string text;
  Icon icon;
  friend bool operator==(const FirmwareDialogBox&, const FirmwareDialogBox&) = default;
};

/// What one notification asks of the dialog besides the log and the progress bar, in order:
/// restart the main window's connection, show the boxes, enable "Program".
struct FirmwareDialogEffects {
  bool restartConnection = false;
  std::vector<FirmwareDialogBox> boxes;
  bool enableProgram = false;
};

class FirmwareDialogLog {
 public:
  using Clock = std::function<std::string()>;
  /// `stamp` gives the time stamp of each line (LocalTimeStamp in the program).
  explicit FirmwareDialogLog(Clock stamp = LocalTimeStamp) : stamp_(std::move(stamp)) {}

  /// A file was chosen: "Firmware path: <path>".
  void OnPathChosen(const std::string& path);
  /// The user asked the run to stop: "Stopping the update ...".
  void OnStopRequested();
  /// Handles one notification (the low byte of `wParam` says what happened). `image` is the
  /// firmware info block that the run has read.
  FirmwareDialogEffects OnFirmwareUpdate(std::uint32_t wParam, std::int64_t lParam, const FirmwareImageInfo& image);

  /// The log; lines end in "\r\n". Never cleared between runs.
  [[nodiscard]] const std::string& text() const noexcept { return log_; }
  [[nodiscard]] int progressMax() const noexcept { return progressMax_; }
  [[nodiscard]] int progressPosition() const noexcept { return progressPosition_; }
  /// True from the run's switch to the bootloader (or a recovery's find) until it ends.
  [[nodiscard]] bool sensorInBootloader() const noexcept { return inBootloader_; }

 private:
  void Line(const std::string& text) { log_ += stamp_() + text; }

  Clock stamp_;
  std::string log_;
  int progressMax_ = 100;
  int progressPosition_ = 0;
  bool recovering_ = false;  // this run found the sensor in its bootloader instead of switching it
  bool inBootloader_ = false;
};

}  // namespace naru
