/*
 * Turns each update notification into time-stamped log text, progress values and a
 * FirmwareDialogEffects list that the dialog carries out. Two flags span the notifications of one
 * run: recovering_, set when a recovery finds a sensor in its bootloader, and inBootloader_, set
 * once the image is valid and programming starts. They pick the wording of the programming, stop
 * and failure messages, and both are cleared at FWU_LINE_COUNT and at the run's end. The log only
 * grows; nothing here removes text.
 */
#include "firmware/core/FirmwareDialogLog.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <system_error>

#include "firmware/core/UpgradeWorker.h"

namespace naru {
namespace {

constexpr const char* kDetailCaption = "Upgrade firmware detail";
constexpr const char* kRecoveryHint =
    "The sensor is left in its bootloader. To recover it, tick \"The sensor does not answer? Recover a sensor "
    "in its bootloader\", choose its port (or All ports) and press Program \r\n";
constexpr const char* kStoppedInBootloader =
    "The firmware update was stopped. The sensor is left in its bootloader and does not run its application "
    "until it is programmed again.\n\nTo recover it, open Update Firmware, tick \"The sensor does not answer? "
    "Recover a sensor in its bootloader\", choose its port (or All ports) and the firmware file, and press "
    "Program.";
// After a failure the log's hint is easily missed (the log does not wrap): a box of its own says it.
constexpr const char* kLeftInBootloader =
    "The sensor is left in its bootloader and does not run its application until it is programmed again.\n\nTo "
    "recover it, tick \"The sensor does not answer? Recover a sensor in its bootloader\", choose its port (or All "
    "ports) and press Program.";
constexpr const char* kLostInBootloader =
    "The sensor stopped answering during the update: check its cable and its power supply.\n\n";
constexpr const char* kStoppedUntouched =
    "The firmware update was stopped before the sensor was switched to its bootloader. The sensor still runs "
    "its old firmware.";
constexpr const char* kNoBootloader =
    "No sensor waiting in its bootloader answered. A port whose sensor runs its application is left alone: "
    "update such a sensor without the recovery.";

// Clamps instead of wrapping: an lParam of 5000000000 gives INT_MAX, not a negative bar range.
int ToInt(std::int64_t value) { return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX)); }

// The uint8_t fields promote to int, so to_string gives digits: major 1, minor 4, patch 12 read
// "1.4.12".
std::string Version(const FirmwareImageInfo& image) {
  return std::to_string(image.major) + "." + std::to_string(image.minor) + "." + std::to_string(image.patch);
}

}  // namespace

std::string LocalTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r is the reentrant POSIX call; if it fails the line still gets a stamp of the same
  // width.
  if (::localtime_r(&now, &local) == nullptr) return "??:??:?? - ";
  char text[32];
  std::strftime(text, sizeof text, "%H:%M:%S - ", &local);
  return text;
}

void FirmwareDialogLog::OnPathChosen(const std::string& path) { Line("Firmware path: " + path + "\r\n"); }

void FirmwareDialogLog::OnStopRequested() {
  // After a row of dots the line starts on a row of its own.
  if (!log_.empty() && log_.back() == '.') log_ += "\r\n";
  Line("Stopping the update ... \r\n");
}

FirmwareDialogEffects FirmwareDialogLog::OnFirmwareUpdate(std::uint32_t wParam, std::int64_t lParam,
                                                          const FirmwareImageInfo& image) {
  FirmwareDialogEffects effects;
  // Only the low byte selects the case: a wParam of 0x0203 is handled as 0x03, and an unknown code
  // changes nothing and returns empty effects.
  switch (wParam & 0xFF) {
    case FWU_LINE_COUNT:
      // FWU_LINE_COUNT clears recovering_, so a FWU_BOOTLOADER_FOUND counts only when it arrives
      // after it.
      recovering_ = false;
      inBootloader_ = false;
      progressMax_ = ToInt(lParam);
      Line("Firmware size: " + std::to_string(lParam) + " lines \r\n");
      Line("Validating firmware ... \r\n");
      break;
    case FWU_BOOTLOADER_FOUND:
      recovering_ = true;
      Line("Found a sensor in its bootloader on COM" + std::to_string(lParam) + " \r\n");
      break;
    case FWU_READY_TO_PROGRAM:
      inBootloader_ = true;
      // The sensor type is appended without Line so that it shares one stamped row with the
      // version.
      Line("Firmware is valid - version: " + Version(image) + ", ");
      log_ += "Sensor Type: " + FirmwareSensorTypeName(image.sensorType) + "\r\n";
      // A recovered sensor was found in its bootloader rather than reset into it, so the reset
      // line is left out.
      if (!recovering_) Line("Reseting the device ... DONE \r\n");
      Line("Programming... \r\n");
      break;
    case FWU_LINE_DONE:
      progressPosition_ = ToInt(lParam);
      log_ += ".";
      // The bar's position is the count of lines done, and the dots break into rows of 100: after
      // lParam 100, 200 and so on.
      if (lParam % 100 == 0) log_ += "\r\n";
      break;
    case FWU_SUCCEEDED:
      effects.restartConnection = true;
      log_ += "\r\n";
      Line(" Upgrade firmware sucessfully! \r\n");
      effects.boxes.push_back(
          {"UpgradeFW Info", "Upgrade firmware is sucessfully", FirmwareDialogBox::Icon::Information});
      effects.enableProgram = true;
      recovering_ = inBootloader_ = false;
      break;
    case FWU_READ_ERROR:
      // lParam is taken as an errno-style code and named through the generic category; no effects
      // follow, so Program stays as it was.
      Line("Could not read the firmware file: " + std::generic_category().message(ToInt(lParam)) + " \r\n");
      break;
    case FWU_FAILED:
      if (lParam == UPGRADE_INVALID_FIRMWARE) {
        Line("Invalid firmware \r\n");
        effects.boxes.push_back({kDetailCaption, "Invalid firmware file", FirmwareDialogBox::Icon::Error});
      } else if (lParam == UPGRADE_STOPPED) {
        Line("Update stopped by the user \r\n");
      } else if (lParam == UPGRADE_NO_BOOTLOADER) {
        Line("No sensor waiting in its bootloader answered \r\n");
        effects.boxes.push_back({kDetailCaption, kNoBootloader, FirmwareDialogBox::Icon::Error});
      } else if (lParam == UPGRADE_SENSOR_LOST) {
        if (!log_.empty() && log_.back() == '.') log_ += "\r\n";  // after a row of dots
        Line("The sensor stopped answering \r\n");
      } else if (lParam == UPGRADE_INCOMPATIBLE) {
        // No rule produces this result yet; the dialog has its words ready.
        Line("Firmware is incompatible - version: " + Version(image) + " - ");
        log_ += "Sensor Type: " + FirmwareSensorTypeName(image.sensorType) + "\r\n";
        effects.boxes.push_back({kDetailCaption, "Firmware version is incompatible!", FirmwareDialogBox::Icon::Error});
      }
      // An FWU_FAILED that carries UPGRADE_SUCCESS writes nothing more but still re-enables
      // Program.
      if (lParam != UPGRADE_SUCCESS) {
        Line("Failed to upgrade firmware! \r\n");
        // A stop was the user's own choice: one box says what became of the sensor instead.
        if (lParam == UPGRADE_STOPPED) {
          // Chosen by whether the sensor had entered its bootloader before the stop: a stop during
          // validation leaves the old firmware running.
          effects.boxes.push_back({kDetailCaption, inBootloader_ ? kStoppedInBootloader : kStoppedUntouched,
                                   FirmwareDialogBox::Icon::Warning});
        } else {
          effects.boxes.push_back({kDetailCaption, "Upgrade firmware failed", FirmwareDialogBox::Icon::Error});
          if (inBootloader_) {
            // Only a lost sensor gets the cable and power advice in front of the bootloader
            // warning, which comes as a second box after the failure box.
            const std::string lost = lParam == UPGRADE_SENSOR_LOST ? kLostInBootloader : "";
            effects.boxes.push_back({kDetailCaption, lost + kLeftInBootloader, FirmwareDialogBox::Icon::Warning});
          }
        }
        // The hint goes to the log whether the run failed or was stopped, as long as the sensor
        // was in its bootloader.
        if (inBootloader_) Line(kRecoveryHint);
      }
      effects.enableProgram = true;
      // sensorInBootloader() reads false after the end, whatever the outcome.
      recovering_ = inBootloader_ = false;
      break;
    default: break;
  }
  return effects;
}

}  // namespace naru
