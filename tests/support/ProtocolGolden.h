#pragma once
// The sensor protocol written out by hand from its description: the fmt table, the nine
// operations and the request frame. Tests hold the program's tables, and what the simulated sensor
// does with them, against these. The simulator reuses the program's tables, so without an
// independent copy a wrong offset, length, code or step would pass every test.
//
// Every fmt code here is a number, never a name from link/Codes.h. Only where each record starts
// in the program's record image comes from the program (PlaceOffset): the description gives the
// records outside the parameter block a code and a size, but no place.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "link/Records.h"

namespace naru::test::golden {

/// "No code in this direction" in a fmt table row.
inline constexpr std::uint8_t kNone = 0xFF;
inline constexpr std::uint8_t kRead = 0;
inline constexpr std::uint8_t kWrite = 1;
inline constexpr std::uint8_t kAuthorize = 18;
inline constexpr std::size_t kBlockSize = 272;

/// Where the bytes that a fmt code moves live.
enum class Place : std::uint8_t {
  Block,  ///< the 272-byte parameter block; the row's offset is a byte offset in it
  SensorType,
  WorkingParameters,
  History,
  BootVersion,
  HwVersion,
  Block6,
  Block31,
  Block65,
  Block66,
  End,  ///< the row that ends the table
};

struct FmtRow {
  std::uint8_t readFmt;
  std::uint8_t writeFmt;
  Place place;
  std::uint16_t offset;  ///< in the parameter block; 0 for a record of its own
  std::uint16_t length;
};

/// The fmt table in its search order, closed by its end row.
inline constexpr FmtRow kFmtRows[] = {
    {2, kNone, Place::Block, 16, 4},    // serialId alone
    {kNone, 3, Place::Block, 31, 1},    // address
    {5, kNone, Place::Block, 16, 24},   // DeviceConfig
    {30, kNone, Place::Block, 164, 6},  // TransmissionConfig
    {36, 37, Place::Block, 230, 16},    // OutputConfig
    {32, kNone, Place::SensorType, 0, 1},
    {26, kNone, Place::Block, 246, 12},  // fwDate
    {27, kNone, Place::Block, 258, 10},  // fwTime
    {28, kNone, Place::Block, 268, 3},   // FirmwareVersion
    {6, kNone, Place::Block6, 0, 5},
    {31, kNone, Place::Block31, 0, 5},
    {35, kNone, Place::WorkingParameters, 0, 44},
    {kNone, 10, Place::Block, 28, 3},  // extra
    {kNone, 11, Place::Block, 24, 4},  // minCalibFreq
    {kNone, 12, Place::Block, 20, 4},  // maxCalibFreq
    {20, 17, Place::Block, 166, 1},    // filterTime
    {38, 39, Place::Block, 40, 124},   // CalibTable
    {21, 18, Place::Block, 0, 8},      // password
    {kNone, 22, Place::Block, 8, 8},   // newPassword
    {kNone, 13, Place::Block, 32, 1},  // autocalib
    {kNone, 14, Place::Block, 36, 4},  // sensorBaudRate
    {65, kNone, Place::Block65, 0, 4},
    {66, kNone, Place::Block66, 0, 4},
    {67, kNone, Place::History, 0, 1200},
    {68, kNone, Place::BootVersion, 0, 12},
    {69, kNone, Place::HwVersion, 0, 12},
    {kNone, 19, Place::Block, 167, 1},  // messageInterval
    {kNone, 23, Place::Block, 168, 1},  // transmissionMode
    {52, 53, Place::Block, 170, 60},    // prefix and postfix together
    {0, 0, Place::End, 0, 0},
};

/// The write codes outside the table and the payload each request carries.
struct Command {
  std::uint8_t fmt;
  std::uint16_t payloadLength;
};
inline constexpr Command kCommandsOutsideTable[] = {
    {8, 0},   // set empty
    {9, 0},   // set full
    {15, 4},  // set clock: u32 seconds since 1970
    {24, 0},  // factory reset
    {29, 0},  // enter bootloader
};

namespace steps {
inline constexpr std::uint8_t kInitData[] = {2, 26, 27, 28, 68, 69};
inline constexpr std::uint8_t kLoadProfile[] = {2, 5, 30, 36, 32, 26, 27, 28, 20, 38, 21, 52};
inline constexpr std::uint8_t kSaveProfile[] = {18, 37, 18, 3,  18, 10, 18, 17, 18, 39,
                                                18, 19, 18, 23, 18, 53, 18, 13, 18, 14};
inline constexpr std::uint8_t kSavePassword[] = {18, 22};
inline constexpr std::uint8_t kSetEmpty[] = {18, 8};
inline constexpr std::uint8_t kSetFull[] = {18, 9};
inline constexpr std::uint8_t kLoadWorkingParameters[] = {35};
inline constexpr std::uint8_t kSaveProfileKeepBaud[] = {18, 37, 18, 3,  18, 10, 18, 17, 18,
                                                        39, 18, 19, 18, 23, 18, 53, 18, 13};
inline constexpr std::uint8_t kFactoryReset[] = {18, 24};
}  // namespace steps

struct Operation {
  std::uint8_t code;
  std::string_view name;
  std::uint8_t direction;
  std::span<const std::uint8_t> fmts;
};

/// The operation table, by operation code.
inline constexpr Operation kOperations[] = {
    {0, "Init data", kRead, steps::kInitData},
    {1, "Load profile from device", kRead, steps::kLoadProfile},
    {2, "Save profile to device", kWrite, steps::kSaveProfile},
    {3, "Save new password to device", kWrite, steps::kSavePassword},
    {4, "Set empty", kWrite, steps::kSetEmpty},
    {5, "Set full", kWrite, steps::kSetFull},
    {6, "Load working parameters", kRead, steps::kLoadWorkingParameters},
    {7, "Save profile to device", kWrite, steps::kSaveProfileKeepBaud},
    {8, "Factory reset", kWrite, steps::kFactoryReset},
};

/// The fmt codes of operation `op`, in order, as a test compares logged frames.
inline std::vector<int> Steps(std::uint8_t op) {
  const std::span<const std::uint8_t> fmts = kOperations[op].fmts;
  return {fmts.begin(), fmts.end()};
}

/// The table row that writes `fmt`; empty for a code without one.
inline std::optional<FmtRow> WriteRow(std::uint8_t fmt) {
  for (const FmtRow& row : kFmtRows)
    if (row.writeFmt == fmt) return row;
  return std::nullopt;
}

/// The groups of settings that a save writes (operation 2 without its authorizations), in order.
/// Each lies in the parameter block.
inline std::vector<FmtRow> SavedGroups() {
  std::vector<FmtRow> groups;
  for (const std::uint8_t fmt : steps::kSaveProfile)
    if (fmt != kAuthorize)
      if (const auto row = WriteRow(fmt)) groups.push_back(*row);
  return groups;
}

/// Where a place starts in the program's record image (see the note at the top).
inline std::size_t PlaceOffset(Place place) {
  switch (place) {
    case Place::Block: return offsetof(RecordData, params);
    case Place::SensorType: return offsetof(RecordData, sensorType);
    case Place::WorkingParameters: return offsetof(RecordData, working);
    case Place::History: return offsetof(RecordData, history);
    case Place::BootVersion: return offsetof(RecordData, bootVersion);
    case Place::HwVersion: return offsetof(RecordData, hwVersion);
    case Place::Block6: return offsetof(RecordData, block6);
    case Place::Block31: return offsetof(RecordData, block31);
    case Place::Block65: return offsetof(RecordData, block65);
    case Place::Block66: return offsetof(RecordData, block66);
    case Place::End: break;
  }
  return sizeof(RecordData);
}

/// The size of the program's record at `place`.
inline std::size_t PlaceSize(Place place) {
  switch (place) {
    case Place::Block: return sizeof(RecordData::params);
    case Place::SensorType: return sizeof(RecordData::sensorType);
    case Place::WorkingParameters: return sizeof(RecordData::working);
    case Place::History: return sizeof(RecordData::history);
    case Place::BootVersion: return sizeof(RecordData::bootVersion);
    case Place::HwVersion: return sizeof(RecordData::hwVersion);
    case Place::Block6: return sizeof(RecordData::block6);
    case Place::Block31: return sizeof(RecordData::block31);
    case Place::Block65: return sizeof(RecordData::block65);
    case Place::Block66: return sizeof(RecordData::block66);
    case Place::End: break;
  }
  return 0;
}

/// CRC-8/MAXIM bit by bit (reflected polynomial 0x8C, initial value 0, no final XOR): the textbook
/// form, so that frames built here do not rest on the program's table-driven checksum.
inline std::uint8_t Crc8BitByBit(std::span<const std::uint8_t> bytes) {
  std::uint8_t crc = 0;
  for (const std::uint8_t byte : bytes) {
    crc = static_cast<std::uint8_t>(crc ^ byte);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint8_t>((crc & 1) ? (crc >> 1) ^ 0x8C : crc >> 1);
  }
  return crc;
}

/// A request frame: 0x31, address 0xFF, fmt, payload, checksum over everything before it.
inline std::vector<std::uint8_t> Request(std::uint8_t fmt, std::span<const std::uint8_t> payload = {}) {
  std::vector<std::uint8_t> frame(payload.size() + 4);
  frame[0] = 0x31;
  frame[1] = 0xFF;
  frame[2] = fmt;
  std::copy(payload.begin(), payload.end(), frame.begin() + 3);
  frame.back() = Crc8BitByBit(std::span(frame).first(frame.size() - 1));
  return frame;
}

/// The payload of a response of `length` payload bytes to `fmt`: right size, byte 2 the fmt code,
/// right checksum (the first two bytes are not examined). Empty when any of that fails.
inline std::optional<std::vector<std::uint8_t>> ResponsePayload(const std::vector<std::uint8_t>& frame,
                                                                std::uint8_t fmt, std::size_t length) {
  if (frame.size() != length + 4 || frame[2] != fmt) return std::nullopt;
  if (frame.back() != Crc8BitByBit(std::span(frame).first(frame.size() - 1))) return std::nullopt;
  return std::vector<std::uint8_t>(frame.begin() + 3, frame.end() - 1);
}

}  // namespace naru::test::golden
