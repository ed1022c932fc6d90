// Fuzzes the sensor's real receive path: SensorLink::Protocol_Request_Data with CSensor's read and
// write exchanges (answer frame, checksum, fmt code, the write answer's status byte, the copy into
// the records) and CSensor's bootloader commands (the acknowledgement bytes), over an in-memory
// serial device that answers with bytes from the input.
//
// The input is a list of steps: an operation byte, its arguments, then the answer (16-bit length
// and bytes). After each step the result, the bytes the program sent and the records are checked
// against what the protocol says: a failed exchange changes no record, a read changes only its
// own field, and a command is sent only after the acknowledgement of the part before it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "fuzz/MemorySerialDevice.h"
#include "link/Codes.h"
#include "link/Crc8.h"
#include "link/FmtTable.h"
#include "link/Frame.h"
#include "link/SensorLink.h"

namespace {

using namespace naru;
using naru::fuzz::Check;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kAck = 0x79;

// The codes the operations use, so that most steps are exchanges the program really makes.
constexpr std::uint8_t kReadCodes[] = {2, 5, 20, 21, 26, 27, 28, 30, 31, 32, 35, 36, 38, 52, 6, 65, 66, 67, 68, 69};
constexpr std::uint8_t kWriteCodes[] = {3, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 22, 23, 24, 37, 39, 53};

std::vector<std::uint8_t> Frame(std::uint8_t fmt, std::span<const std::uint8_t> payload) {
  Bytes frame{FRAME_START, BROADCAST_ADDRESS, fmt};
  frame.insert(frame.end(), payload.begin(), payload.end());
  frame.push_back(Crc8(frame.data(), frame.size()));
  return frame;
}

/// The bootloader's form of a message: the bytes and their XOR checksum, which starts from 0xFF.
void AppendWithChecksum(Bytes& out, std::span<const std::uint8_t> bytes) {
  std::uint8_t x = 0xFF;
  for (const std::uint8_t b : bytes) {
    out.push_back(b);
    x = static_cast<std::uint8_t>(x ^ b);
  }
  out.push_back(x);
}

void AppendCommand(Bytes& out, std::uint8_t command) {
  out.push_back(command);
  out.push_back(static_cast<std::uint8_t>(command ^ 0xFF));
}

Bytes LittleEndian(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

/// True when the answer starts with a whole, intact frame of `length` payload bytes for `fmt`
/// (what follows it is never read).
bool AnswerFrameOk(const Bytes& answer, std::uint8_t fmt, std::size_t length) {
  const std::size_t size = length + kFrameOverhead;
  return answer.size() >= size && answer[size - 1] == Crc8(answer.data(), size - 1) && answer[2] == fmt;
}

struct Expected {
  int result = 0;
  Bytes sent;
  bool recordsChange = false;
};

/// One exchange through the fmt table, as the protocol describes it.
Expected ExpectExchange(const RecordData& before, std::uint8_t fmt, std::uint8_t direction, const Bytes& answer) {
  Expected e;
  const auto* image = reinterpret_cast<const std::uint8_t*>(&before);
  if (direction == DIR_READ) {
    const FmtEntry* row = FindFmt(fmt, DIR_READ);
    if (row == nullptr) return e;
    e.sent = Frame(fmt, {});
    e.result = AnswerFrameOk(answer, fmt, row->length) ? 1 : 0;
    e.recordsChange = e.result == 1;
    return e;
  }
  if (direction != DIR_WRITE) {
    e.result = 1;
    return e;
  }
  if (fmt == FMT_SET_BAUD_RATE && before.params.fwVersion.major == 1 && before.params.fwVersion.minor == 0) {
    e.result = 1;  // that firmware keeps its line speed; nothing is sent
    return e;
  }
  if (const FmtEntry* row = FindFmt(fmt, DIR_WRITE)) {
    e.sent = Frame(fmt, {image + row->offset, row->length});
  } else if (fmt == FMT_SET_CLOCK) {
    e.sent = Frame(fmt, Bytes(4));  // the time itself is checked apart
  } else if (fmt == FMT_SET_EMPTY || fmt == FMT_SET_FULL || fmt == FMT_FACTORY_RESET) {
    e.sent = Frame(fmt, {});
  } else {
    return e;
  }
  e.result = AnswerFrameOk(answer, fmt, 1) && answer[3] != 1 ? 1 : 0;
  return e;
}

void CheckExchange(SensorLink& link, fuzz::MemorySerialDevice& device, std::uint8_t fmt, std::uint8_t direction,
                   const Bytes& answer) {
  const RecordData before = link.records.Snapshot();
  const Expected e = ExpectExchange(before, fmt, direction, answer);
  const int result = link.Protocol_Request_Data(fmt, direction);
  Check(result == e.result);

  Bytes sent = device.Written();
  if (fmt == FMT_SET_CLOCK && direction == DIR_WRITE && sent.size() == e.sent.size()) {
    Check(sent.back() == Crc8(sent.data(), sent.size() - 1));
    std::fill(sent.begin() + 3, sent.end() - 1, std::uint8_t{0});
    sent.back() = e.sent.back();
  }
  Check(sent == e.sent);

  RecordData expected = before;
  if (e.recordsChange) {
    const FmtEntry* row = FindFmt(fmt, DIR_READ);
    std::memcpy(reinterpret_cast<std::uint8_t*>(&expected) + row->offset, answer.data() + 3, row->length);
  }
  const RecordData after = link.records.Snapshot();
  Check(std::memcmp(&after, &expected, sizeof after) == 0);
}

/// Walks the acknowledgements of a bootloader command: each part is sent only once the one
/// before it was acknowledged.
struct AckWalk {
  explicit AckWalk(const Bytes& answerBytes) : answer(answerBytes) {}

  const Bytes& answer;
  Bytes sent;
  std::size_t acks = 0;
  bool failed = false;

  /// Sends `part` unless an earlier acknowledgement failed, then takes the next answer byte.
  void Part(const Bytes& part) {
    if (failed) return;
    sent.insert(sent.end(), part.begin(), part.end());
    failed = acks >= answer.size() || answer[acks] != kAck;
    ++acks;
  }
};

void CheckBootloaderCommand(const fuzz::MemorySerialDevice& device, int result, const AckWalk& walk) {
  Check(result == (walk.failed ? 0 : 1));
  Check(device.Written() == walk.sent);
}

Bytes Command(std::uint8_t command) {
  Bytes out;
  AppendCommand(out, command);
  return out;
}

Bytes WithChecksum(std::span<const std::uint8_t> bytes) {
  Bytes out;
  AppendWithChecksum(out, bytes);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  SensorLink link;
  auto owned = std::make_unique<fuzz::MemorySerialDevice>();
  fuzz::MemorySerialDevice& device = *owned;
  Check(link.sensor.OpenPort(std::move(owned)) == 1);
  CSensor& sensor = link.sensor;

  while (!in.Empty()) {
    const std::uint8_t op = in.Byte();
    switch (op % 7) {
      case 0: {
        const std::uint8_t fmt = kReadCodes[in.Byte() % std::size(kReadCodes)];
        const auto answer = in.Run16();
        device.Answer(answer.data(), answer.size());
        CheckExchange(link, device, fmt, DIR_READ, Bytes(answer.begin(), answer.end()));
        break;
      }
      case 1: {
        const std::uint8_t fmt = kWriteCodes[in.Byte() % std::size(kWriteCodes)];
        const auto answer = in.Run16();
        device.Answer(answer.data(), answer.size());
        CheckExchange(link, device, fmt, DIR_WRITE, Bytes(answer.begin(), answer.end()));
        break;
      }
      case 2: {
        const std::uint8_t fmt = in.Byte();
        const std::uint8_t direction = in.Byte();
        const auto answer = in.Run16();
        device.Answer(answer.data(), answer.size());
        CheckExchange(link, device, fmt, direction, Bytes(answer.begin(), answer.end()));
        break;
      }
      case 3: {
        const int timeoutMs = static_cast<std::int16_t>(in.U16());
        const auto answer = in.Run16();
        device.Answer(answer.data(), answer.size());
        const int result = sensor.WaitAck(timeoutMs);
        Check(result == (timeoutMs >= 10 && !answer.empty() && answer[0] == kAck ? 1 : 0));
        Check(device.Written().empty());
        break;
      }
      case 4: {
        const auto request = in.Run8();
        const auto answer = in.Run16();
        const Bytes answerBytes(answer.begin(), answer.end());
        device.Answer(answer.data(), answer.size());
        const int result = sensor.EraseMemory(request);
        AckWalk walk(answerBytes);
        const bool wellFormed = !request.empty() && (request[0] == GLOBAL_ERASE || request.size() >= request[0] + 2u);
        if (wellFormed) {
          walk.Part(Command(BOOT_CMD_ERASE));
          walk.Part(request[0] == GLOBAL_ERASE ? Command(GLOBAL_ERASE) : WithChecksum(request.first(request[0] + 2u)));
        } else {
          walk.failed = true;
        }
        CheckBootloaderCommand(device, result, walk);
        break;
      }
      case 5: {
        const std::uint32_t address = in.U32();
        const auto block = in.Run8();
        const auto answer = in.Run16();
        const Bytes answerBytes(answer.begin(), answer.end());
        device.Answer(answer.data(), answer.size());
        const int result = sensor.WriteMemory(address, block);
        AckWalk walk(answerBytes);
        if (!block.empty() && block.size() >= block[0] + 2u) {
          walk.Part(Command(BOOT_CMD_WRITE_MEMORY));
          walk.Part(WithChecksum(LittleEndian(address)));
          walk.Part(WithChecksum(block.first(block[0] + 2u)));
        } else {
          walk.failed = true;
        }
        CheckBootloaderCommand(device, result, walk);
        break;
      }
      case 6: {
        const std::uint32_t address = in.U32();
        const auto answer = in.Run16();
        const Bytes answerBytes(answer.begin(), answer.end());
        device.Answer(answer.data(), answer.size());
        const int result = sensor.Go(address);
        AckWalk walk(answerBytes);
        walk.Part(Command(BOOT_CMD_GO));
        walk.Part(WithChecksum(LittleEndian(address)));
        CheckBootloaderCommand(device, result, walk);
        break;
      }
    }
  }
  return 0;
}
