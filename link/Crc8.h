#pragma once
#include <cstddef>
#include <cstdint>

namespace naru {

/// CRC-8/MAXIM (Dallas 1-Wire): reflected polynomial 0x8C, init 0, no final XOR.
/// Pure function; safe to call from any thread. Check value of "123456789" is 0xA1.
[[nodiscard]] std::uint8_t Crc8(const std::uint8_t* data, std::size_t count) noexcept;

}  // namespace naru
