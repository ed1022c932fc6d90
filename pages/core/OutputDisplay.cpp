/*
 * Turns the records into the Output page's display strings. RefreshOutput copies the previous
 * display and recomputes the numeric fields. It takes the voltage from DisplayedVoltageMv, which
 * falls back to VoltageFromLevel for an A/F sensor reporting 0, looks up the error text, and maps
 * the level onto the bar and percent. The label table and LinkStatusText supply the captions and
 * the no-sensor messages.
 */
#include "pages/core/OutputDisplay.h"

#include <algorithm>

#include "link/Codes.h"
#include "pages/core/OutputPageIds.h"
#include "text/Numbers.h"

namespace naru::pages {
namespace {

const text::LabelText kOutputPageLabels[] = {
    {IDC_STATIC_LEVEL_OUTPUT, "Data output", "Tín hiệu dầu"},
    {IDC_STATIC_OSC_FREQUENCY, "OSC frequency", "Tần số dao động"},
    {IDC_STATIC_SENSOR_MESSAGE, "Sensor message", "Mã lỗi"},
    {IDC_STATIC_TEMPERATURE, "Sensor temperature", "Nhiệt độ"},
    {IDC_STATIC_SENSOR_TYPE, "Sensor type", "Loại cảm biến"},
};

}  // namespace

std::span<const text::LabelText> OutputPageLabels() noexcept { return kOutputPageLabels; }

std::uint16_t VoltageFromLevel(std::uint16_t level, std::uint16_t voltMinMv, std::uint16_t voltMaxMv) noexcept {
  // 64 bits: the product of a 16-bit span and a 16-bit level does not fit an int.
  const std::int64_t span = static_cast<std::int64_t>(voltMaxMv) - voltMinMv;
  // With 500 and 4500 mV and level 2048, 4000 x 2048 / 4095 truncates to 2000, giving 2500 mV.
  // With the limits swapped, the span is negative and the voltage falls.
  const std::int64_t volts = voltMinMv + span * level / kLevelFull;
  return static_cast<std::uint16_t>(volts);
}

std::uint16_t DisplayedVoltageMv(const RecordData& records) noexcept {
  const WorkingParameters& w = records.working;
  if (w.voltageOutMv == 0 && records.sensorType == SENSOR_TYPE_AF)
    return VoltageFromLevel(w.level, records.params.output.voltMinMv, records.params.output.voltMaxMv);
  return w.voltageOutMv;
}

OutputDisplay RefreshOutput(const RecordData& records, const OutputDisplay& previous) {
  OutputDisplay d = previous;
  const WorkingParameters& w = records.working;
  d.level = std::to_string(w.level);
  d.volume = text::FormatNumber(static_cast<float>(w.volumeTenths) / 10.0F);
  d.height = text::FormatNumber(static_cast<float>(w.heightTenths) / 10.0F);
  d.temperature = std::to_string(w.temperature);
  d.oscFrequency = std::to_string(w.oscFrequency);

  d.voltage = std::to_string(DisplayedVoltageMv(records));

  if (w.errorCode != 0) {
    d.errorCode = std::to_string(w.errorCode);
    // A code missing from SensorErrorTable leaves the message line as the previous refresh left
    // it, while it still turns red.
    for (const auto& entry : SensorErrorTable)
      if (entry.code == w.errorCode) {
        d.messageLine = std::string(entry.text);
        break;
      }
  } else {
    d.errorCode = "None";
    d.messageLine.clear();
  }
  d.messageRed = w.errorCode != 0;

  // A type value above SENSOR_TYPE_RS485 keeps the previous type label.
  if (records.sensorType <= SENSOR_TYPE_RS485) d.typeLabel = std::string(SensorTypeName(records.sensorType));

  // Levels above 4095 are clamped, so the percent stops at 100%. A level of 2048 gives 204800 /
  // 4095, truncated to 50%.
  d.barPosition = std::min<int>(w.level, kLevelFull);
  d.percent = std::to_string(d.barPosition * 100 / kLevelFull) + "%";
  return d;
}

std::string LinkStatusText(LinkState state, const std::string& port) {
  switch (state) {
    case LinkState::Searching: return "No sensor yet: searching the serial ports...";
    case LinkState::Lost:
      return "No sensor: no answer on " + port + ", check the cable and power. Searching the serial ports...";
    case LinkState::Found: return "Sensor found on " + port + ": reading...";
  }
  // Reached only for a value outside the three enumerators, which yields an empty message.
  return std::string();
}

}  // namespace naru::pages
