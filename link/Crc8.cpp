/*
 * Table-driven CRC-8: a 256-entry table, built at compile time by eight shift-and-xor rounds per
 * index, lets Crc8 spend one lookup per byte.
 */
#include "link/Crc8.h"

#include <array>

namespace naru {
namespace {

constexpr std::array<std::uint8_t, 256> MakeTable() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1U) ? (crc >> 1U) ^ 0x8CU : crc >> 1U;
    table[i] = static_cast<std::uint8_t>(crc);
  }
  return table;
}

constexpr auto kTable = MakeTable();
static_assert(kTable[1] == 0x5E && kTable[2] == 0xBC && kTable[7] == 0x83);

}  // namespace

std::uint8_t Crc8(const std::uint8_t* data, std::size_t count) noexcept {
  std::uint8_t crc = 0;
  // The running CRC xored with each byte picks the table entry that becomes the new CRC; a count
  // of zero gives 0.
  for (std::size_t i = 0; i < count; ++i) crc = kTable[crc ^ data[i]];
  return crc;
}

}  // namespace naru
