#pragma once
// The frame codec: pure functions over byte buffers, no port.
#include <cstddef>
#include <cstdint>

namespace naru {

inline constexpr std::uint8_t FRAME_START = 0x31;
inline constexpr std::uint8_t BROADCAST_ADDRESS = 0xFF;
inline constexpr std::size_t kFrameOverhead = 4;  // start, address, fmt, checksum

/// Writes a request frame into `out` (which must hold n + 4 bytes); returns its length.
std::size_t BuildRequest(std::uint8_t* out, std::uint8_t address, std::uint8_t fmt, const std::uint8_t* payload,
                         std::uint16_t n) noexcept;

enum class FrameCheck { Ok, BadChecksum, WrongFmt };

/// Checks a received response of exactly n + 4 bytes: the checksum first, then the fmt code.
/// The first two bytes are not examined.
[[nodiscard]] FrameCheck CheckResponse(const std::uint8_t* frame, std::uint16_t n, std::uint8_t fmt) noexcept;

/// CheckResponse for a response whose start byte was lost on the line: `rest` holds its n + 3
/// bytes from the address on. The checksum covers the start byte, which is known.
[[nodiscard]] FrameCheck CheckResponseWithoutStart(const std::uint8_t* rest, std::uint16_t n,
                                                   std::uint8_t fmt) noexcept;

/// The status byte of a write answer: only 1 means refused.
[[nodiscard]] constexpr bool WriteAccepted(std::uint8_t status) noexcept { return status != 1; }

}  // namespace naru
