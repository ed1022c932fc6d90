#pragma once
// Which settings fields may be edited, by sensor type and transmission mode.
#include <cstdint>
#include <optional>

#include "link/Records.h"

namespace naru::settings {

struct FieldEnables {
  bool levelMin = false;
  bool levelMax = false;
  bool outputType = false;
  bool transmissionMode = false;
  bool autocalib = false;
  bool prefix = false;
  bool postfix = false;
  bool messageInterval = false;
  bool filterTime = false;
  bool actualLength = false;
  bool address = false;

  bool operator==(const FieldEnables&) const = default;
};

inline constexpr int kModeOff = 0;
inline constexpr int kModeAsciiExt = 3;

/// The enabling of the fields for a sensor type, with `modeIndex` the transmission mode shown;
/// nothing for a type above 3 (the fields keep their state).
[[nodiscard]] std::optional<FieldEnables> EnablesForSensorType(std::uint8_t sensorType, int modeIndex);

/// The mode rule: the message interval is enabled unless "OFF" is selected; prefix and postfix
/// only while "ASCII-EXT" is selected. The other fields are kept.
[[nodiscard]] FieldEnables ApplyModeRule(FieldEnables enables, int modeIndex);

/// Firmware 1.0.x cannot change its line speed: its baud rate list is locked.
[[nodiscard]] constexpr bool BaudListLocked(const FirmwareVersion& version) noexcept {
  return version.major == 1 && version.minor == 0;
}

}  // namespace naru::settings
