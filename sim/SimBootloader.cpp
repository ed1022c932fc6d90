/*
 * Simulates the bootloader as a byte-driven state machine. OnBytes passes each byte to OnByte,
 * which gathers a unit of the length the current phase expects, checks it, answers through Answer
 * and picks the next phase with Expect. Count bytes only extend the unit they begin, so an erase
 * list or a data block is checked as one unit together with its count. SimBootloaderState keeps
 * the flash, faults, power-loss countdown, log and Go counters under one mutex, so another thread
 * can inspect them while the protocol runs.
 */
#include "sim/SimBootloader.h"

#include <algorithm>
#include <utility>

namespace naru::sim {
namespace {

constexpr std::uint8_t kAck = 0x79;
constexpr std::uint8_t kNack = 0x1F;
constexpr std::uint8_t kErase = 0x43;
constexpr std::uint8_t kWriteMemory = 0x31;
constexpr std::uint8_t kGo = 0x21;
constexpr std::uint32_t kSpeed = 115200;

std::uint32_t LittleEndian(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
         (std::uint32_t{bytes[3]} << 24);
}

}  // namespace

// ---- state ----------------------------------------------------------------------------------

SimBootloaderState::SimBootloaderState(SimFlashGeometry geometry) : geometry_(geometry), flash_(geometry.size, 0xFF) {}

// Positions are computed in 64 bits so address + i cannot wrap into the flash; bytes outside it
// keep 0xFF.
std::vector<std::uint8_t> SimBootloaderState::ReadFlash(std::uint32_t address, std::size_t count) const {
  std::lock_guard lock(mutex_);
  std::vector<std::uint8_t> out(count, 0xFF);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t at = std::uint64_t{address} + i;
    if (at >= geometry_.base && at < std::uint64_t{geometry_.base} + geometry_.size)
      out[i] = flash_[at - geometry_.base];
  }
  return out;
}

void SimBootloaderState::FillFlash(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint64_t at = std::uint64_t{address} + i;
    if (at >= geometry_.base && at < std::uint64_t{geometry_.base} + geometry_.size)
      flash_[at - geometry_.base] = bytes[i];
  }
}

void SimBootloaderState::InjectFault(const BootFault& fault) {
  std::lock_guard lock(mutex_);
  faults_.push_back(fault);
}

void SimBootloaderState::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
  powerLossAfter_ = -1;
}

void SimBootloaderState::ArmPowerLoss(int afterWrites) {
  std::lock_guard lock(mutex_);
  powerLossAfter_ = afterWrites < 0 ? -1 : afterWrites;
}

// Called only for data blocks with a good checksum; counts down to 0, then returns true once and
// disarms.
bool SimBootloaderState::TakePowerLoss() {
  std::lock_guard lock(mutex_);
  if (powerLossAfter_ < 0) return false;
  if (powerLossAfter_ > 0) {
    --powerLossAfter_;
    return false;
  }
  powerLossAfter_ = -1;
  return true;
}

std::vector<BootExchange> SimBootloaderState::Log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

void SimBootloaderState::ClearLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

bool SimBootloaderState::WaitForLog(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return logChanged_.wait_for(lock, timeout, [&] { return log_.size() >= count; });
}

int SimBootloaderState::GoCount() const {
  std::lock_guard lock(mutex_);
  return goCount_;
}

std::uint32_t SimBootloaderState::LastGoAddress() const {
  std::lock_guard lock(mutex_);
  return lastGo_;
}

// Takes the first matching fault in insertion order; command -1 matches any. Each use decrements
// count and removes the fault at 0 or below, so a count of 0 still spoils one reply.
bool SimBootloaderState::TakeFault(BootStage stage, std::uint8_t command, BootFaultKind& kind) {
  std::lock_guard lock(mutex_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->stage != stage || (it->command >= 0 && it->command != command)) continue;
    kind = it->kind;
    if (--it->count <= 0) faults_.erase(it);
    return true;
  }
  return false;
}

void SimBootloaderState::Record(std::vector<std::uint8_t> host, std::vector<std::uint8_t> reply) {
  {
    std::lock_guard lock(mutex_);
    log_.push_back(BootExchange{std::move(host), std::move(reply)});
  }
  logChanged_.notify_all();
}

// Page numbers count from appStart, and the whole list is checked before any page is cleared, so
// one bad page changes nothing. Example: with the default geometry, page k fits when 10240 + (k +
// 1) * 4096 <= 131072, which allows pages 0 to 28; only a global erase clears the half page after
// them.
bool SimBootloaderState::Erase(const std::vector<std::uint8_t>& pages, bool global) {
  std::lock_guard lock(mutex_);
  const std::uint32_t appOffset = geometry_.appStart - geometry_.base;
  if (global) {
    std::fill(flash_.begin() + appOffset, flash_.end(), std::uint8_t{0xFF});
    return true;
  }
  for (const std::uint8_t page : pages)
    if (appOffset + std::uint64_t{page + 1u} * geometry_.pageSize > geometry_.size) return false;
  for (const std::uint8_t page : pages) {
    const auto first = flash_.begin() + appOffset + std::uint32_t{page} * geometry_.pageSize;
    std::fill(first, first + geometry_.pageSize, std::uint8_t{0xFF});
  }
  return true;
}

// The whole range is checked before any byte is written, so a refused block leaves the flash
// unchanged. Example: 0x12 over 0xFF or over 0x12 is allowed, but 0x12 over 0x34 is refused.
bool SimBootloaderState::Write(std::uint32_t address, const std::uint8_t* data, std::size_t count) {
  std::lock_guard lock(mutex_);
  if (address < geometry_.appStart || std::uint64_t{address} + count > std::uint64_t{geometry_.base} + geometry_.size)
    return false;
  const std::size_t offset = address - geometry_.base;
  // Flash takes new values only where it was erased; writing the same values again is harmless
  // (a host that lost an acknowledgement repeats the block).
  for (std::size_t i = 0; i < count; ++i)
    if (flash_[offset + i] != 0xFF && flash_[offset + i] != data[i]) return false;
  std::copy(data, data + count, flash_.begin() + static_cast<std::ptrdiff_t>(offset));
  return true;
}

void SimBootloaderState::NoteGo(std::uint32_t address) {
  std::lock_guard lock(mutex_);
  ++goCount_;
  lastGo_ = address;
}

// ---- protocol -------------------------------------------------------------------------------

SimBootloader::SimBootloader(Sender send, std::shared_ptr<SimBootloaderState> state, bool paceAtLineSpeed)
    : send_(std::move(send)),
      state_(state ? std::move(state) : std::make_shared<SimBootloaderState>()),
      pace_(paceAtLineSpeed) {}

bool SimBootloader::WantsExit() const { return exit_; }

// One timestamp serves the whole chunk; once Go is accepted or the power is lost, the rest of the
// chunk is dropped too.
void SimBootloader::OnBytes(const std::uint8_t* data, std::size_t n) {
  const auto now = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < n && !exit_ && !powerLost_; ++i) OnByte(data[i], now);
}

// XOR, starting from 0xFF, over all but the last byte must equal the last byte. Example: the
// address unit 00 28 00 08 needs 0xFF ^ 0x28 ^ 0x08 = 0xDF.
bool SimBootloader::ChecksumOk(const std::vector<std::uint8_t>& bytes) {
  std::uint8_t x = 0xFF;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) x = static_cast<std::uint8_t>(x ^ bytes[i]);
  return !bytes.empty() && x == bytes.back();
}

// Only an ACK can be spoiled, so a NACK uses up no fault; a Silence fault gives 0.
std::uint8_t SimBootloader::Spoil(std::uint8_t reply, BootStage stage) {
  BootFaultKind kind{};
  if (reply == kAck && state_->TakeFault(stage, command_, kind)) return kind == BootFaultKind::Nack ? kNack : 0;
  return reply;
}

void SimBootloader::Answer(std::uint8_t reply) {
  // On a real line the unit arrives whole only after its line time; a pseudo-terminal delivers it
  // at once, so the reply may not start before then. The sender waits for that time (together
  // with the reply byte's own line time) in one wait, not here: a second timed wait per exchange
  // would add one more wake-up of this thread, which no sensor has, to every acknowledgement.
  auto notBefore = std::chrono::steady_clock::now();
  if (pace_) {
    // 10 bits at 115200 bit/s is 86805 ns a byte, so a 5-byte address unit may be answered 434 µs
    // after its first byte arrived.
    const auto byteTime = std::chrono::nanoseconds(std::int64_t{10} * 1'000'000'000 / kSpeed);
    notBefore = unitStart_ + byteTime * static_cast<std::int64_t>(unit_.size());
  }
  // Recorded before the reply goes out: a host that has the reply may look at the log at once.
  std::vector<std::uint8_t> sent;
  // A reply of 0 is silence: the exchange is logged with an empty reply and nothing is sent.
  if (reply != 0) sent.push_back(reply);
  state_->Record(unit_, sent);
  if (!sent.empty()) send_(sent.data(), sent.size(), notBefore);
}

void SimBootloader::Expect(Phase next) {
  phase_ = next;
  unit_.clear();
  // 2 for a command and its complement, 5 for four address bytes and a checksum, 1 for a count
  // byte.
  expected_ = next == Phase::Command ? 2 : next == Phase::WriteAddress || next == Phase::GoAddress ? 5 : 1;
}

void SimBootloader::OnByte(std::uint8_t byte, std::chrono::steady_clock::time_point now) {
  if (unit_.empty()) unitStart_ = now;
  unit_.push_back(byte);
  if (unit_.size() < expected_) return;

  switch (phase_) {
    case Phase::Command: {
      command_ = unit_[0];
      const bool known = command_ == kErase || command_ == kWriteMemory || command_ == kGo;
      const bool valid = known && unit_[1] == static_cast<std::uint8_t>(command_ ^ 0xFF);
      const std::uint8_t reply = valid ? Spoil(kAck, BootStage::Command) : kNack;
      Answer(reply);
      // A NACK or a spoiled silence ends the command; the next unit is a new command.
      if (reply != kAck) return Expect(Phase::Command);
      return Expect(command_ == kErase         ? Phase::EraseCount
                    : command_ == kWriteMemory ? Phase::WriteAddress
                                               : Phase::GoAddress);
    }
    case Phase::EraseCount:
      // N = 0xFF asks for a global erase (followed by 0x00); otherwise N + 1 pages and a checksum.
      phase_ = unit_[0] == 0xFF ? Phase::GlobalErase : Phase::EraseList;
      // unit_ is not cleared, so the count byte stays first and expected_ is the whole unit's
      // length. Example: N = 2 means three pages, so 5 bytes in all.
      expected_ = unit_[0] == 0xFF ? 2 : std::size_t{unit_[0]} + 3;
      return;
    case Phase::GlobalErase:
    case Phase::EraseList: {
      const bool global = phase_ == Phase::GlobalErase;
      const bool wellFormed = global ? unit_[1] == 0x00 : ChecksumOk(unit_);
      std::uint8_t reply = wellFormed ? Spoil(kAck, BootStage::Erase) : kNack;
      // The pages are unit_ without its count byte and checksum; a global erase ignores them. A
      // spoiled reply skips the erase.
      if (reply == kAck && !state_->Erase(std::vector<std::uint8_t>(unit_.begin() + 1, unit_.end() - 1), global))
        reply = kNack;
      Answer(reply);
      return Expect(Phase::Command);
    }
    case Phase::WriteAddress:
    case Phase::GoAddress: {
      const bool go = phase_ == Phase::GoAddress;
      address_ = LittleEndian(unit_.data());
      const std::uint8_t reply = ChecksumOk(unit_) ? Spoil(kAck, BootStage::Address) : kNack;
      // The jump is noted before its acknowledgement, which the host may act on at once.
      if (reply == kAck && go) state_->NoteGo(address_);
      Answer(reply);
      // Set after Answer so the acknowledgement still goes out; OnBytes then stops.
      if (reply == kAck && go) exit_ = true;
      return Expect(reply == kAck && !go ? Phase::WriteCount : Phase::Command);
    }
    case Phase::WriteCount:
      phase_ = Phase::WriteData;
      expected_ = std::size_t{unit_[0]} + 3;  // N, the N + 1 data bytes, the checksum
      return;
    case Phase::WriteData: {
      if (ChecksumOk(unit_) && state_->TakePowerLoss()) {
        // Cut while programming: half of the block is in the flash, and no answer goes out.
        (void)state_->Write(address_, unit_.data() + 1, (unit_.size() - 2) / 2);
        state_->Record(unit_, {});
        powerLost_ = true;
        return Expect(Phase::Command);
      }
      std::uint8_t reply = ChecksumOk(unit_) ? Spoil(kAck, BootStage::Write) : kNack;
      // The data is unit_ without its count byte and checksum, written at the address from the
      // preceding unit; a Write refusal becomes a NACK.
      if (reply == kAck && !state_->Write(address_, unit_.data() + 1, unit_.size() - 2)) reply = kNack;
      Answer(reply);
      return Expect(Phase::Command);
    }
  }
}

}  // namespace naru::sim
