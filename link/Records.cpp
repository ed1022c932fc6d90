/*
 * Bounds-checked byte copies into and out of the guarded record image, plus helpers for
 * fixed-width text fields and history checksums.
 */
#include "link/Records.h"

#include <algorithm>
#include <cstring>

#include "link/Crc8.h"

namespace naru {

bool SensorRecords::CopyIn(std::size_t offset, const std::uint8_t* bytes, std::size_t count) {
  // Testing offset first keeps sizeof - offset from wrapping, and comparing count with the room
  // left avoids overflow in offset + count. A range that ends exactly at the end of the image is
  // allowed.
  if (offset > sizeof(RecordData) || count > sizeof(RecordData) - offset) return false;
  std::lock_guard lock(guard_);
  std::memcpy(reinterpret_cast<std::uint8_t*>(&data_) + offset, bytes, count);
  return true;
}

bool SensorRecords::CopyOut(std::size_t offset, std::uint8_t* bytes, std::size_t count) const {
  if (offset > sizeof(RecordData) || count > sizeof(RecordData) - offset) return false;
  std::lock_guard lock(guard_);
  std::memcpy(bytes, reinterpret_cast<const std::uint8_t*>(&data_) + offset, count);
  return true;
}

std::string FieldText(const char* field, std::size_t size) {
  const char* end = std::find(field, field + size, '\0');
  return std::string(field, end);
}

void SetFieldText(char* field, std::size_t size, std::string_view text) noexcept {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(size, text.size()));
}

bool HistoryEntryValid(const HistoryEntry& entry) noexcept {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&entry);
  // The 11 bytes cover time, value, number and code; crc is the twelfth byte.
  return Crc8(bytes, 11) == entry.crc;
}

}  // namespace naru
