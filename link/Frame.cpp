#include "link/Frame.h"

#include <cstring>

#include "link/Crc8.h"

namespace naru {

std::size_t BuildRequest(std::uint8_t* out, std::uint8_t address, std::uint8_t fmt, const std::uint8_t* payload,
                         std::uint16_t n) noexcept {
  out[0] = FRAME_START;
  out[1] = address;
  out[2] = fmt;
  if (n > 0 && payload != nullptr) std::memcpy(out + 3, payload, n);
  out[3 + n] = Crc8(out, 3U + n);
  return n + kFrameOverhead;
}

FrameCheck CheckResponse(const std::uint8_t* frame, std::uint16_t n, std::uint8_t fmt) noexcept {
  if (frame[3 + n] != Crc8(frame, 3U + n)) return FrameCheck::BadChecksum;
  if (frame[2] != fmt) return FrameCheck::WrongFmt;
  return FrameCheck::Ok;
}

}  // namespace naru
