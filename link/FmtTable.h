#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

namespace naru {

/// One row of FmtTable: the fmt codes that move a record (or a field) and where it lives in
/// RecordData. 0xFF in a code column: no code in that direction.
struct FmtEntry {
  std::uint8_t readFmt;
  std::uint8_t writeFmt;
  std::uint16_t offset;  // into RecordData
  std::uint16_t length;
};

inline constexpr std::uint8_t kNoFmt = 0xFF;

/// The rows in search order, closed by an end row whose codes are 0.
extern const FmtEntry FmtTable[30];

/// The first row whose code in `direction` equals `fmt`, searched the way Protocol_Request_Data
/// does (stopping at the end row).
[[nodiscard]] const FmtEntry* FindFmt(std::uint8_t fmt, std::uint8_t direction) noexcept;

/// Payload length of the frame a sensor expects after the fmt code of a request: 0 for reads and
/// payload-less commands, the record length for table writes, 4 for the clock. Empty when the code
/// is unknown.
[[nodiscard]] std::optional<std::uint16_t> RequestPayloadLength(std::uint8_t fmt) noexcept;

}  // namespace naru
