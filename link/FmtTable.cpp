/*
 * Maps each fmt code to the RecordData bytes it reads or writes, through rows closed by a row of
 * zeros. FindFmt walks the rows for one direction, and RequestPayloadLength builds on it: a code
 * with a read row sends no payload, a write row sends its record length, and a few commands
 * outside the table get fixed lengths. Offsets come from offsetof on RecordData, so the rows
 * follow its layout wherever that changes.
 */
#include "link/FmtTable.h"

#include "link/Codes.h"
#include "link/Records.h"

namespace naru {

// Offsets and sizes are narrowed to 16 bits to fit the FmtEntry fields.
#define NARU_AT(member) static_cast<std::uint16_t>(offsetof(RecordData, member))
#define NARU_SIZE(member) static_cast<std::uint16_t>(sizeof(RecordData::member))

// Several rows point into one record: fmt 2 fills only serialId, fmt 20 only filterTime, and each
// DeviceConfig field has a write code of its own.
const FmtEntry FmtTable[30] = {
    {FMT_GET_SERIAL_ID, kNoFmt, NARU_AT(params.device.serialId), 4},
    {kNoFmt, FMT_SET_ADDRESS, NARU_AT(params.device.address), 1},
    {FMT_GET_DEVICE_CONFIG, kNoFmt, NARU_AT(params.device), 24},
    {FMT_GET_TRANSMISSION_CONFIG, kNoFmt, NARU_AT(params.transmission), 6},
    {FMT_GET_OUTPUT_CONFIG, FMT_SET_OUTPUT_CONFIG, NARU_AT(params.output), 16},
    {FMT_GET_SENSOR_TYPE, kNoFmt, NARU_AT(sensorType), 1},
    {FMT_GET_FW_DATE, kNoFmt, NARU_AT(params.fwDate), 12},
    {FMT_GET_FW_TIME, kNoFmt, NARU_AT(params.fwTime), 10},
    {FMT_GET_FW_VERSION, kNoFmt, NARU_AT(params.fwVersion), 3},
    {FMT_GET_BLOCK6, kNoFmt, NARU_AT(block6), 5},
    {FMT_GET_BLOCK31, kNoFmt, NARU_AT(block31), 5},
    {FMT_GET_WORKING_PARAMETERS, kNoFmt, NARU_AT(working), 44},
    {kNoFmt, FMT_SET_DEVICE_EXTRA, NARU_AT(params.device.extra), 3},
    {kNoFmt, FMT_SET_MIN_CALIB_FREQ, NARU_AT(params.device.minCalibFreq), 4},
    {kNoFmt, FMT_SET_MAX_CALIB_FREQ, NARU_AT(params.device.maxCalibFreq), 4},
    {FMT_GET_FILTER_TIME, FMT_SET_FILTER_TIME, NARU_AT(params.transmission.filterTime), 1},
    {FMT_GET_CALIB_TABLE, FMT_SET_CALIB_TABLE, NARU_AT(params.calib), 124},
    {FMT_GET_PASSWORD, FMT_AUTHORIZE, NARU_AT(params.password), 8},
    {kNoFmt, FMT_SET_NEW_PASSWORD, NARU_AT(params.newPassword), 8},
    {kNoFmt, FMT_SET_AUTOCALIB, NARU_AT(params.device.autocalib), 1},
    {kNoFmt, FMT_SET_BAUD_RATE, NARU_AT(params.device.sensorBaudRate), 4},
    {FMT_GET_BLOCK65, kNoFmt, NARU_AT(block65), 4},
    {FMT_GET_BLOCK66, kNoFmt, NARU_AT(block66), 4},
    {FMT_GET_HISTORY, kNoFmt, NARU_AT(history), 1200},
    {FMT_GET_BOOT_VERSION, kNoFmt, NARU_AT(bootVersion), 12},
    {FMT_GET_HW_VERSION, kNoFmt, NARU_AT(hwVersion), 12},
    {kNoFmt, FMT_SET_MESSAGE_INTERVAL, NARU_AT(params.transmission.messageInterval), 1},
    {kNoFmt, FMT_SET_TRANSMISSION_MODE, NARU_AT(params.transmission.transmissionMode), 1},
    {FMT_GET_PREFIX_POSTFIX, FMT_SET_PREFIX_POSTFIX, NARU_AT(params.prefix), 60},
    {0, 0, 0, 0},
};

// The history and working rows carry literal lengths 1200 and 44; this keeps those lengths equal
// to the fields they fill.
static_assert(NARU_SIZE(history) == 1200 && NARU_SIZE(working) == 44);
static_assert(offsetof(RecordData, params.postfix) == offsetof(RecordData, params.prefix) + 30,
              "fmt 52/53 move prefix and postfix as one payload");

#undef NARU_AT
#undef NARU_SIZE

const FmtEntry* FindFmt(std::uint8_t fmt, std::uint8_t direction) noexcept {
  for (const FmtEntry& row : FmtTable) {
    const std::uint8_t code = direction == DIR_READ ? row.readFmt : row.writeFmt;
    // The end row has 0 in both columns, so the search stops there and a request for fmt 0 finds
    // nothing.
    if (code == 0) return nullptr;
    if (code == fmt && code != kNoFmt) return &row;  // 0xFF marks "no code", never a match
  }
  return nullptr;
}

std::optional<std::uint16_t> RequestPayloadLength(std::uint8_t fmt) noexcept {
  // Read codes are checked first and always send an empty payload. Example: FMT_GET_CALIB_TABLE
  // (38) gives 0, while FMT_SET_CALIB_TABLE (39) finds its write row and gives 124.
  if (FindFmt(fmt, DIR_READ) != nullptr) return 0;
  if (const FmtEntry* row = FindFmt(fmt, DIR_WRITE)) return row->length;
  // Codes without a table row: the clock carries 4 bytes, the listed commands none, and any other
  // code is unknown.
  switch (fmt) {
    case FMT_SET_CLOCK: return 4;
    case FMT_SET_EMPTY:
    case FMT_SET_FULL:
    case FMT_FACTORY_RESET:
    case FMT_ENTER_BOOTLOADER: return 0;
    default: return std::nullopt;
  }
}

}  // namespace naru
