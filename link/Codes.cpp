/*
 * Turns the sensor's numeric codes into display text: each name lookup indexes a fixed array by
 * the code and gives an empty view past its end, while error texts come from a four-entry table
 * searched by code.
 */
#include "link/Codes.h"

namespace naru {

const SensorErrorEntry SensorErrorTable[4] = {
    {128, "ERROR: Sensor is not calibrated"},
    {129, "ERROR: Sensor is not calibrated to maximum of fuel level"},
    {130, "ERROR: OSC is out of range,possible short circuit in measuring probe tubes"},
    {131, "ERROR: Hardware is failured"},
};

std::string_view SensorTypeName(std::uint8_t type) noexcept {
  constexpr std::string_view names[] = {"N/A", "A/F", "RS232", "RS485"};
  // A code of 4 or more would index past the array, so it yields an empty view instead.
  return type < 4 ? names[type] : std::string_view{};
}

std::string_view OutputTypeName(std::uint8_t type) noexcept {
  constexpr std::string_view names[] = {"Analog", "Freq"};
  return type < 2 ? names[type] : std::string_view{};
}

std::string_view TransmissionModeName(std::uint8_t mode) noexcept {
  constexpr std::string_view names[] = {"OFF", "HEX", "ASCII", "ASCII-EXT", "ASCII-EXT-DVT"};
  return mode < 5 ? names[mode] : std::string_view{};
}

std::string_view SensorErrorText(std::uint8_t code) noexcept {
  // A linear search; a code that matches no entry falls through to the empty view.
  for (const auto& entry : SensorErrorTable)
    if (entry.code == code) return entry.text;
  return {};
}

}  // namespace naru
