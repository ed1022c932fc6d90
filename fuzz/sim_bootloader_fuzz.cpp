// Fuzzes the simulated sensor's bootloader with a byte stream from the host: Erase, Write Memory
// and Go with their addresses, counts, data and checksums, in chunks of any size, after a few
// scripted faults. The input is a fault count byte, that many fault descriptions (stage, kind,
// command, count: 4 bytes), then the stream; each chunk starts with its length byte.
// Checks: every reply is an ACK or a NACK, the log holds one exchange per reply or silence, the
// bootloader's own area of the flash is never touched, and nothing is heard after Go.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "sim/SimBootloader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace naru::sim;
  using naru::fuzz::Check;
  naru::fuzz::FuzzInput in(data, size);
  // A small flash with the sensor's application address: 2 KB of bootloader below it and 14 KB
  // in pages of 1 KB above it. The same checks of page numbers and address ranges as the full
  // 128 KB, without a large allocation per run.
  SimFlashGeometry geometry;
  geometry.base = geometry.appStart - 2 * 1024;
  geometry.size = 16 * 1024;
  geometry.pageSize = 1024;
  auto state = std::make_shared<SimBootloaderState>(geometry);
  for (int faults = in.Byte() % 4; faults > 0; --faults) {
    BootFault fault;
    fault.stage = static_cast<BootStage>(in.Byte() % 4);
    fault.kind = static_cast<BootFaultKind>(in.Byte() % 2);
    const std::uint8_t command = in.Byte();
    fault.command = command == 0xFF ? -1 : command;
    fault.count = 1 + in.Byte() % 4;
    state->InjectFault(fault);
  }

  std::vector<std::uint8_t> replies;
  SimBootloader bootloader(
      [&replies](const std::uint8_t* bytes, std::size_t n) { replies.insert(replies.end(), bytes, bytes + n); }, state);
  std::size_t exchangesAtExit = 0;
  bool exited = false;
  while (!in.Empty()) {
    const auto chunk = in.Run8();
    bootloader.OnBytes(chunk.data(), chunk.size());
    if (exited) Check(state->Log().size() == exchangesAtExit);
    if (bootloader.WantsExit() && !exited) {
      exited = true;
      exchangesAtExit = state->Log().size();
      Check(state->GoCount() == 1);
    }
  }

  std::size_t answered = 0;
  for (const BootExchange& exchange : state->Log()) {
    Check(exchange.reply.size() <= 1);
    answered += exchange.reply.size();
  }
  Check(answered == replies.size());
  for (const std::uint8_t reply : replies) Check(reply == 0x79 || reply == 0x1F);
  for (const std::uint8_t byte : state->ReadFlash(geometry.base, geometry.appStart - geometry.base))
    Check(byte == 0xFF);
  return 0;
}
