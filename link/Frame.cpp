/*
 * Builds and checks frames made of a start byte, an address, a fmt code, n payload bytes and a
 * CRC-8 over everything before it.
 */
#include "link/Frame.h"

#include <cstring>

#include "link/Crc8.h"

namespace naru {

std::size_t BuildRequest(std::uint8_t* out, std::uint8_t address, std::uint8_t fmt, const std::uint8_t* payload,
                         std::uint16_t n) noexcept {
  out[0] = FRAME_START;
  out[1] = address;
  out[2] = fmt;
  // With a null payload the n bytes after fmt are left as they were, yet they still count toward
  // the checksum and the length.
  if (n > 0 && payload != nullptr) std::memcpy(out + 3, payload, n);
  out[3 + n] = Crc8(out, 3U + n);
  // Example: n = 4 puts the checksum at out[7] and returns 8.
  return n + kFrameOverhead;
}

FrameCheck CheckResponse(const std::uint8_t* frame, std::uint16_t n, std::uint8_t fmt) noexcept {
  if (frame[3 + n] != Crc8(frame, 3U + n)) return FrameCheck::BadChecksum;
  if (frame[2] != fmt) return FrameCheck::WrongFmt;
  return FrameCheck::Ok;
}

FrameCheck CheckResponseWithoutStart(const std::uint8_t* rest, std::uint16_t n, std::uint8_t fmt) noexcept {
  // CRC-8/MAXIM (as Crc8) carried on from the start byte over the bytes that did arrive.
  std::uint8_t crc = 0;
  auto feed = [&crc](std::uint8_t byte) {
    crc = static_cast<std::uint8_t>(crc ^ byte);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint8_t>((crc & 1U) != 0 ? (crc >> 1) ^ 0x8CU : crc >> 1);
  };
  feed(FRAME_START);
  for (std::size_t i = 0; i < 2U + n; ++i) feed(rest[i]);
  // rest[i] is frame byte i + 1, so the checksum sits at rest[2 + n] and the fmt code at rest[1].
  if (rest[2 + n] != crc) return FrameCheck::BadChecksum;
  if (rest[1] != fmt) return FrameCheck::WrongFmt;
  return FrameCheck::Ok;
}

}  // namespace naru
