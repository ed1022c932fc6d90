#pragma once
// The result of one firmware update run.
#include <cstdint>
#include <string_view>

namespace naru {

enum UpgradeResult : std::uint8_t {
  UPGRADE_OPEN_FAILED = 0,          ///< the file could not be opened (or is not a regular file)
  UPGRADE_CHECKSUM_ERROR = 1,       ///< a record's checksum does not match
  UPGRADE_NOT_A_RECORD = 2,         ///< a line to be parsed is not a (well-formed) record line
  UPGRADE_FLASH_FAILED = 3,         ///< the erase failed, or a record could not be written
  UPGRADE_FILE_TOO_SHORT = 4,       ///< a later reading ended before line count - 2
  UPGRADE_INVALID_FIRMWARE = 5,     ///< a check line does not match, or a line cannot be decoded
  UPGRADE_INIT_FW_MODE_FAILED = 6,  ///< the sensor could not be put into its bootloader
  UPGRADE_SUCCESS = 7,              ///< the image was written and the application started
  UPGRADE_GO_FAILED = 8,            ///< the Go command failed
  UPGRADE_INCOMPATIBLE = 9,         ///< reserved; no rule produces it
  UPGRADE_READ_FAILED = 10,         ///< the file was opened but could not be read whole
  UPGRADE_STOPPED = 11,             ///< the user stopped the run (closing the window, Ctrl-C)
  UPGRADE_NO_BOOTLOADER = 12,       ///< recovery: no sensor waiting in its bootloader answered
  UPGRADE_SENSOR_LOST = 13,         ///< the sensor stopped answering in its bootloader (cable pulled, power gone)
};

/// The constant's name ("UPGRADE_SUCCESS"), or "UPGRADE_UNKNOWN" for other values.
[[nodiscard]] std::string_view UpgradeResultName(std::uint8_t result) noexcept;
/// A sentence for a person: what went wrong, or that the update succeeded.
[[nodiscard]] std::string_view UpgradeResultText(std::uint8_t result) noexcept;

}  // namespace naru
