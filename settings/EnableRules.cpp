/*
 * Computes which form fields may be edited: a base set for each sensor type, and for the serial
 * types that set is then passed through the transmission-mode rule.
 */
#include "settings/EnableRules.h"

#include "link/Codes.h"

namespace naru::settings {

FieldEnables ApplyModeRule(FieldEnables enables, int modeIndex) {
  enables.messageInterval = modeIndex != kModeOff;
  enables.prefix = enables.postfix = modeIndex == kModeAsciiExt;
  return enables;
}

std::optional<FieldEnables> EnablesForSensorType(std::uint8_t sensorType, int modeIndex) {
  FieldEnables e;
  switch (sensorType) {
    // Type none leaves every field disabled; a type outside the four cases gives nullopt.
    case SENSOR_TYPE_NONE: return e;
    case SENSOR_TYPE_AF:
      e.levelMin = e.levelMax = e.outputType = true;
      e.autocalib = e.filterTime = e.actualLength = true;
      return e;
    case SENSOR_TYPE_RS232:
    case SENSOR_TYPE_RS485:
      e.transmissionMode = e.autocalib = e.filterTime = e.actualLength = e.address = true;
      return ApplyModeRule(e, modeIndex);
    default: return std::nullopt;
  }
}

}  // namespace naru::settings
