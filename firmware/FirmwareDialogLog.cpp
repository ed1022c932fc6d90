/*
 * Turns the upgrade worker's notifications into the dialog's log text, a progress range and
 * position, and a set of effects for the dialog to carry out: message boxes to show, whether to
 * restart the connection and whether to enable Program again. The dialog passes each notification
 * with the current image info to OnFirmwareUpdate, then reads progressMax, progressPosition and
 * the log text.
 */
#include "firmware/FirmwareDialogLog.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <system_error>

#include "firmware/UpgradeWorker.h"

namespace naru {
namespace {

constexpr const char* kDetailCaption = "Upgrade firmware detail";

// Saturates instead of wrapping, so 5,000,000,000 becomes INT_MAX and the progress bar still gets
// a usable bound.
int ToInt(std::int64_t value) { return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX)); }

std::string Version(const FirmwareImageInfo& image) {
  return std::to_string(image.major) + "." + std::to_string(image.minor) + "." + std::to_string(image.patch);
}

}  // namespace

// Current local time as "HH:MM:SS - ", the clock the dialog gives the log when none is supplied.
// Question marks stand in when the time cannot be converted.
std::string LocalTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) return "??:??:?? - ";
  char text[32];
  std::strftime(text, sizeof text, "%H:%M:%S - ", &local);
  return text;
}

void FirmwareDialogLog::OnPathChosen(const std::string& path) { Line("Firmware path: " + path + "\r\n"); }

FirmwareDialogEffects FirmwareDialogLog::OnFirmwareUpdate(std::uint32_t wParam, std::int64_t lParam,
                                                          const FirmwareImageInfo& image) {
  FirmwareDialogEffects effects;
  // Only the low byte of wParam selects the kind of notification, and higher bits are ignored
  // here.
  switch (wParam & 0xFF) {
    case FWU_LINE_COUNT:
      progressMax_ = ToInt(lParam);
      Line("Firmware size: " + std::to_string(lParam) + " lines \r\n");
      Line("Validating firmware ... \r\n");
      break;
    case FWU_READY_TO_PROGRAM:
      Line("Firmware is valid - version: " + Version(image) + ", ");
      // Appended directly, finishing the line that the previous Line call left open.
      log_ += "Sensor Type: " + FirmwareSensorTypeName(image.sensorType) + "\r\n";
      Line("Reseting the device ... DONE \r\n");
      Line("Programming... \r\n");
      break;
    case FWU_LINE_DONE:
      progressPosition_ = ToInt(lParam);
      log_ += ".";
      // One dot per programmed line, with a line break after every hundredth, as at lParam 100,
      // 200 and 300.
      if (lParam % 100 == 0) log_ += "\r\n";
      break;
    case FWU_SUCCEEDED:
      effects.restartConnection = true;
      log_ += "\r\n";
      Line(" Upgrade firmware sucessfully! \r\n");
      effects.boxes.push_back({"UpgradeFW Info", "Upgrade firmware is sucessfully", FirmwareDialogBox::Icon::Information});
      effects.enableProgram = true;
      break;
    case FWU_READ_ERROR:
      Line("Could not read the firmware file: " + std::system_category().message(ToInt(lParam)) + " \r\n");
      break;
    case FWU_FAILED:
      // An invalid or incompatible image adds its own entry and box first. For any lParam other
      // than UPGRADE_SUCCESS, the general failure entry and box then follow, so such a failure
      // shows two boxes.
      if (lParam == UPGRADE_INVALID_FIRMWARE) {
        Line("Invalid firmware \r\n");
        effects.boxes.push_back({kDetailCaption, "Invalid firmware file", FirmwareDialogBox::Icon::Error});
      } else if (lParam == UPGRADE_INCOMPATIBLE) {
        // No rule produces this result yet; the dialog has its words ready.
        Line("Firmware is incompatible - version: " + Version(image) + " - ");
        log_ += "Sensor Type: " + FirmwareSensorTypeName(image.sensorType) + "\r\n";
        effects.boxes.push_back({kDetailCaption, "Firmware version is incompatible!", FirmwareDialogBox::Icon::Error});
      }
      if (lParam != UPGRADE_SUCCESS) {
        Line("Failed to upgrade firmware! \r\n");
        effects.boxes.push_back({kDetailCaption, "Upgrade firmware failed", FirmwareDialogBox::Icon::Error});
      }
      effects.enableProgram = true;
      break;
    default:
      break;
  }
  return effects;
}

}  // namespace naru
