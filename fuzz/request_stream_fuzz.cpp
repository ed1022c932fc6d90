// Fuzzes the cutting of a received byte stream into request frames: arbitrary bytes in arbitrary
// chunks; every frame that comes out must start with the start byte and have its code's length.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "link/FmtTable.h"
#include "link/Frame.h"
#include "sim/RequestParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  naru::sim::RequestParser parser;
  auto now = naru::sim::RequestParser::Clock::now();
  std::size_t at = 0;
  while (at < size) {
    // The first byte of each chunk says how long the chunk is and whether time passes before it.
    const std::uint8_t control = data[at++];
    const std::size_t chunk = std::min<std::size_t>(control & 0x3FU, size - at);
    if (control & 0x40U) now += std::chrono::milliseconds(150);
    parser.DiscardStale(now);
    parser.Feed(data + at, chunk, (control & 0x80U) ? 19200U : 9600U, now);
    at += chunk;
    while (auto frame = parser.Next(19200)) {
      const auto length = naru::RequestPayloadLength(frame->fmt);
      if (!length || frame->bytes.size() != *length + naru::kFrameOverhead || frame->bytes[0] != naru::FRAME_START)
        __builtin_trap();
    }
    if (parser.Pending() > size) __builtin_trap();
  }
  return 0;
}
