/*
 * Maps an update result code to its constant's name for traces and to a sentence for a person. The
 * two switches list the same fourteen codes, and any other byte falls to a default. A code added
 * to the enum therefore needs a case in each switch.
 */
#include "firmware/core/UpgradeResult.h"

namespace naru {

// Takes a plain byte rather than the enum, so any value, such as 14, still gives an answer:
// "UPGRADE_UNKNOWN".
std::string_view UpgradeResultName(std::uint8_t result) noexcept {
  switch (result) {
    case UPGRADE_OPEN_FAILED: return "UPGRADE_OPEN_FAILED";
    case UPGRADE_CHECKSUM_ERROR: return "UPGRADE_CHECKSUM_ERROR";
    case UPGRADE_NOT_A_RECORD: return "UPGRADE_NOT_A_RECORD";
    case UPGRADE_FLASH_FAILED: return "UPGRADE_FLASH_FAILED";
    case UPGRADE_FILE_TOO_SHORT: return "UPGRADE_FILE_TOO_SHORT";
    case UPGRADE_INVALID_FIRMWARE: return "UPGRADE_INVALID_FIRMWARE";
    case UPGRADE_INIT_FW_MODE_FAILED: return "UPGRADE_INIT_FW_MODE_FAILED";
    case UPGRADE_SUCCESS: return "UPGRADE_SUCCESS";
    case UPGRADE_GO_FAILED: return "UPGRADE_GO_FAILED";
    case UPGRADE_INCOMPATIBLE: return "UPGRADE_INCOMPATIBLE";
    case UPGRADE_READ_FAILED: return "UPGRADE_READ_FAILED";
    case UPGRADE_STOPPED: return "UPGRADE_STOPPED";
    case UPGRADE_NO_BOOTLOADER: return "UPGRADE_NO_BOOTLOADER";
    case UPGRADE_SENSOR_LOST: return "UPGRADE_SENSOR_LOST";
    default: return "UPGRADE_UNKNOWN";
  }
}

// The returned views point at string literals, so they stay valid for the whole program.
std::string_view UpgradeResultText(std::uint8_t result) noexcept {
  switch (result) {
    case UPGRADE_OPEN_FAILED: return "the firmware file could not be opened";
    case UPGRADE_CHECKSUM_ERROR: return "a record of the firmware file has a wrong checksum";
    case UPGRADE_NOT_A_RECORD: return "a line of the firmware file is not a valid record";
    case UPGRADE_FLASH_FAILED: return "the sensor's memory could not be erased or written";
    case UPGRADE_FILE_TOO_SHORT: return "the firmware file ended early (was it changed during the update?)";
    case UPGRADE_INVALID_FIRMWARE:
      // One result covers three causes, because a wrong pass phrase and a damaged line both make
      // the line's decryption return nothing.
      return "the firmware file is not valid (wrong check line, wrong pass phrase or a damaged line)";
    case UPGRADE_INIT_FW_MODE_FAILED: return "the sensor could not be switched to its bootloader";
    case UPGRADE_SUCCESS: return "the firmware was written and the sensor started it";
    case UPGRADE_GO_FAILED: return "the sensor did not start the new firmware";
    case UPGRADE_INCOMPATIBLE: return "the firmware does not fit this sensor";
    case UPGRADE_READ_FAILED: return "the firmware file could not be read";
    case UPGRADE_STOPPED: return "the update was stopped before it was complete";
    case UPGRADE_NO_BOOTLOADER:
      return "no sensor waiting in its bootloader answered (a port whose sensor runs its application is left alone)";
    case UPGRADE_SENSOR_LOST:
      return "the sensor stopped answering during the update (was its cable pulled or its power cut?)";
    // Same fallback as the name, for any byte outside 0 to 13.
    default: return "unknown result";
  }
}

}  // namespace naru
