#pragma once
// fmt codes, operation codes and the sensor's code tables.
#include <cstdint>
#include <string_view>

namespace naru {

enum : std::uint8_t {
  FMT_GET_SERIAL_ID = 2,
  FMT_SET_ADDRESS = 3,
  FMT_GET_DEVICE_CONFIG = 5,
  FMT_GET_BLOCK6 = 6,
  FMT_SET_EMPTY = 8,
  FMT_SET_FULL = 9,
  FMT_SET_DEVICE_EXTRA = 10,
  FMT_SET_MIN_CALIB_FREQ = 11,
  FMT_SET_MAX_CALIB_FREQ = 12,
  FMT_SET_AUTOCALIB = 13,
  FMT_SET_BAUD_RATE = 14,
  FMT_SET_CLOCK = 15,
  FMT_SET_FILTER_TIME = 17,
  FMT_AUTHORIZE = 18,
  FMT_SET_MESSAGE_INTERVAL = 19,
  FMT_GET_FILTER_TIME = 20,
  FMT_GET_PASSWORD = 21,
  FMT_SET_NEW_PASSWORD = 22,
  FMT_SET_TRANSMISSION_MODE = 23,
  FMT_FACTORY_RESET = 24,
  FMT_GET_FW_DATE = 26,
  FMT_GET_FW_TIME = 27,
  FMT_GET_FW_VERSION = 28,
  FMT_ENTER_BOOTLOADER = 29,
  FMT_GET_TRANSMISSION_CONFIG = 30,
  FMT_GET_BLOCK31 = 31,
  FMT_GET_SENSOR_TYPE = 32,
  FMT_GET_WORKING_PARAMETERS = 35,
  FMT_GET_OUTPUT_CONFIG = 36,
  FMT_SET_OUTPUT_CONFIG = 37,
  FMT_GET_CALIB_TABLE = 38,
  FMT_SET_CALIB_TABLE = 39,
  FMT_GET_PREFIX_POSTFIX = 52,
  FMT_SET_PREFIX_POSTFIX = 53,
  FMT_GET_BLOCK65 = 65,
  FMT_GET_BLOCK66 = 66,
  FMT_GET_HISTORY = 67,
  FMT_GET_BOOT_VERSION = 68,
  FMT_GET_HW_VERSION = 69,
};

enum : std::uint8_t { DIR_READ = 0, DIR_WRITE = 1 };

enum : std::uint8_t {
  SENSOR_TYPE_NONE = 0,
  SENSOR_TYPE_AF = 1,
  SENSOR_TYPE_RS232 = 2,
  SENSOR_TYPE_RS485 = 3,
};

/// "N/A", "A/F", "RS232", "RS485"; an unknown code gives an empty name.
[[nodiscard]] std::string_view SensorTypeName(std::uint8_t type) noexcept;
/// "Analog", "Freq"; an unknown code gives an empty name.
[[nodiscard]] std::string_view OutputTypeName(std::uint8_t type) noexcept;
/// "OFF" .. "ASCII-EXT-DVT"; an unknown code gives an empty name.
[[nodiscard]] std::string_view TransmissionModeName(std::uint8_t mode) noexcept;
/// The text of a working-parameters error code; empty for codes without text.
[[nodiscard]] std::string_view SensorErrorText(std::uint8_t code) noexcept;

struct SensorErrorEntry {
  std::uint8_t code;
  std::string_view text;
};
extern const SensorErrorEntry SensorErrorTable[4];

/// The line speeds the sensor may use, in the order the discovery tries them.
inline constexpr std::uint32_t kBaudRates[] = {2400, 4800, 9600, 14400, 19200, 38400, 115200};

}  // namespace naru
