// CSensor's bootloader commands: Erase, Write Memory and Go with their acknowledgements.
//
// The framing follows the usual serial bootloader of the sensor's microcontroller (command byte
// and its complement, 0x79 to acknowledge, 0x1F to refuse), with this sensor's own differences:
// no synchronisation byte, no parity, addresses least significant byte first, and checksums that
// start from 0xFF.
#include <cstring>

#include "link/Codes.h"
#include "link/Sensor.h"
#include "link/Trace.h"

namespace naru {
namespace {

void LittleEndian(std::uint32_t value, std::uint8_t out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

int CSensor::InitFwMode(std::atomic<int>& bootloaderEntered) {
  std::lock_guard guard(lock_);
  if (!WriteData(FMT_ENTER_BOOTLOADER, nullptr, 0)) {
    NARU_TRACE("ERROR: No response from COM or invalid response \r\n");
    return 0;
  }
  const std::string name = portName();
  if (name.empty()) return 0;
  ClosePort();
  if (!OpenPort(name)) {
    NARU_TRACE("ERROR: Could not open the current COM Port \r\n");
    return 0;
  }
  // Like the original sequence, a refused setting shows up in the first command instead.
  (void)port_.SetSettings(BOOTLOADER_LINE_SETTINGS);
  (void)port_.SetTimeouts(limits_.bootloaderLine);
  bootloaderEntered.store(1);
  return 1;
}

int CSensor::SendCmd(std::uint8_t command) {
  port_.PurgeTx();
  port_.PurgeRx();
  requestBuffer_[0] = command;
  requestBuffer_[1] = static_cast<std::uint8_t>(command ^ 0xFF);
  sentSize_ = 2;
  const int sent = port_.Write(requestBuffer_, 0, 2);
  if (!sent) bootUnanswered_ = true;
  return sent;
}

int CSensor::SendData(const std::uint8_t* bytes, std::size_t count) {
  // Sent whole: cutting the count to 8 bits would put a different, shorter message on the line.
  if (count >= kBufferSize || (count > 0 && bytes == nullptr)) return 0;
  std::uint8_t checksum = 0xFF;
  for (std::size_t i = 0; i < count; ++i) {
    requestBuffer_[i] = bytes[i];
    checksum = static_cast<std::uint8_t>(checksum ^ bytes[i]);
  }
  requestBuffer_[count] = checksum;
  sentSize_ = count + 1;
  const int sent = port_.Write(requestBuffer_, 0, static_cast<std::uint16_t>(count + 1));
  if (!sent) bootUnanswered_ = true;
  return sent;
}

int CSensor::EraseMemory(std::span<const std::uint8_t> request) {
  std::lock_guard guard(lock_);
  bootUnanswered_ = false;
  if (request.empty() || (request[0] != GLOBAL_ERASE && request.size() < std::size_t{request[0]} + 2u)) {
    NARU_TRACE("Erase request is shorter than its page count \r\n");
    return 0;
  }
  if (!SendCmd(BOOT_CMD_ERASE)) {
    NARU_TRACE("Could not send cmd \r\n");
    return 0;
  }
  if (!WaitAck(limits_.commandAck)) {
    NARU_TRACE("Could not receive ACK or NACK\r\n");
    return 0;
  }
  const int sent =
      request[0] == GLOBAL_ERASE ? SendCmd(GLOBAL_ERASE) : SendData(request.data(), std::size_t{request[0]} + 2u);
  if (!sent) return 0;
  if (!WaitAck(limits_.eraseAck)) {
    NARU_TRACE("Could not receive ACK or NACK\r\n");
    return 0;
  }
  return 1;
}

int CSensor::WriteMemory(std::uint32_t address, std::span<const std::uint8_t> block) {
  std::lock_guard guard(lock_);
  bootUnanswered_ = false;
  if (block.empty() || block.size() < std::size_t{block[0]} + 2u) {
    NARU_TRACE("Write block is shorter than its byte count \r\n");
    return 0;
  }
  if (!CommandWithAddress(BOOT_CMD_WRITE_MEMORY, address, limits_.addressAck)) return 0;
  if (!SendData(block.data(), std::size_t{block[0]} + 2u)) return 0;
  if (!WaitAck(limits_.writeAck)) {
    NARU_TRACE("ERROR: wait ACK of write cmd \r\n");
    return 0;
  }
  return 1;
}

int CSensor::Go(std::uint32_t address) {
  std::lock_guard guard(lock_);
  bootUnanswered_ = false;
  NARU_TRACE("Go cmd \r\n");
  return CommandWithAddress(BOOT_CMD_GO, address, limits_.goAck);
}

bool CSensor::LastBootCommandUnanswered() {
  std::lock_guard guard(lock_);
  return bootUnanswered_;
}

int CSensor::CommandWithAddress(std::uint8_t command, std::uint32_t address, const TimeLimits& addressAck) {
  if (!SendCmd(command)) {
    NARU_TRACE("Could not send cmd \r\n");
    return 0;
  }
  if (!WaitAck(limits_.commandAck)) {
    NARU_TRACE("Could not receive ACK or NACK\r\n");
    return 0;
  }
  std::uint8_t addressBytes[4];
  LittleEndian(address, addressBytes);
  if (!SendData(addressBytes, 4)) {
    NARU_TRACE("ERRROR: Could not write data to client \r\n");
    return 0;
  }
  if (!WaitAck(addressAck)) {
    NARU_TRACE("ERROR: Write start addr: could not receive ACK or NACK\r\n");
    return 0;
  }
  return 1;
}

}  // namespace naru
