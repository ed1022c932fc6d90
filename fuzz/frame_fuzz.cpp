// Fuzzes the response checks and the copy of a payload into the records: arbitrary bytes as a
// received frame, with the payload length and fmt code taken from the input.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "link/FmtTable.h"
#include "link/Frame.h"
#include "link/Records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace naru;
  if (size < 2) return 0;
  const std::uint8_t fmt = data[0];
  const std::uint8_t direction = data[1] & 1U;
  data += 2;
  size -= 2;

  // A received frame is checked only when exactly length + 4 bytes arrived, as the port delivers.
  const FmtEntry* row = FindFmt(fmt, direction);
  const std::uint16_t length = row != nullptr ? row->length : static_cast<std::uint16_t>(size > 4 ? size - 4 : 0);
  if (size != length + kFrameOverhead) return 0;
  static SensorRecords records;
  if (CheckResponse(data, length, fmt) == FrameCheck::Ok && row != nullptr && direction == 0) {
    if (!records.CopyIn(row->offset, data + 3, length)) __builtin_trap();
    std::uint8_t back[1200];
    if (!records.CopyOut(row->offset, back, length) || std::memcmp(back, data + 3, length) != 0) __builtin_trap();
    const RecordData snapshot = records.Snapshot();
    (void)FieldText(snapshot.params.prefix);
    (void)FieldText(snapshot.bootVersion);
    for (const HistoryEntry& e : snapshot.history) (void)HistoryEntryValid(e);
  }
  return 0;
}
