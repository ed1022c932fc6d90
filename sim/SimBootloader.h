#pragma once
// The sensor's serial bootloader, as the simulated sensor runs it after the enter-bootloader
// command: Erase, Write Memory and Go, each a command byte and its complement answered with 0x79
// (ACK) or 0x1F (NACK); no synchronisation byte, addresses least significant byte first,
// checksums that start from 0xFF. Its flash lives in SimBootloaderState, which outlives a session.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace naru::sim {

/// The flash the bootloader programs. Page k of an Erase request is the `pageSize` bytes from
/// appStart + k * pageSize; a global erase clears everything from appStart to the end. The
/// bootloader's own area below appStart is never erased or written.
struct SimFlashGeometry {
  std::uint32_t base = 0x08000000;
  std::uint32_t size = 128 * 1024;
  std::uint32_t appStart = 0x08002800;
  std::uint32_t pageSize = 4096;
};

/// Where in a command a fault strikes.
enum class BootStage {
  Command,  ///< the reply to the command byte and its complement
  Address,  ///< the reply to a Write Memory or Go address
  Erase,    ///< the reply to the page list or the global erase bytes
  Write,    ///< the reply to a Write Memory data block
};
enum class BootFaultKind {
  Nack,     ///< answer 0x1F (the command then ends; nothing is erased or written)
  Silence,  ///< answer nothing (the command ends likewise)
};
struct BootFault {
  BootStage stage = BootStage::Write;
  BootFaultKind kind = BootFaultKind::Nack;
  int command = -1;  ///< 0x43, 0x31 or 0x21 to match one command only; -1 for any
  int count = 1;     ///< how many matching replies it spoils
};

/// One unit of the dialogue: the bytes the host sent and what the bootloader answered.
struct BootExchange {
  std::vector<std::uint8_t> host;
  std::vector<std::uint8_t> reply;
};

/// The sensor's flash and the bootloader's scripted faults and log. Thread-safe.
class SimBootloaderState {
 public:
  explicit SimBootloaderState(SimFlashGeometry geometry = {});

  [[nodiscard]] const SimFlashGeometry& Geometry() const noexcept { return geometry_; }
  /// `count` bytes of flash from `address` (bytes outside the flash read as 0xFF).
  [[nodiscard]] std::vector<std::uint8_t> ReadFlash(std::uint32_t address, std::size_t count) const;
  /// Overwrites flash directly, as if an older application were there.
  void FillFlash(std::uint32_t address, const std::vector<std::uint8_t>& bytes);

  void InjectFault(const BootFault& fault);
  void ClearFaults();
  /// The power fails while the data block after the next `afterWrites` well-formed ones is being
  /// programmed: only the first half of its bytes reaches the flash and nothing answers it.
  void ArmPowerLoss(int afterWrites);

  [[nodiscard]] std::vector<BootExchange> Log() const;
  void ClearLog();
  /// Waits until the log holds at least `count` exchanges; false on timeout.
  bool WaitForLog(std::size_t count, std::chrono::milliseconds timeout) const;

  /// Counters since construction: Go commands accepted, the last Go address.
  [[nodiscard]] int GoCount() const;
  [[nodiscard]] std::uint32_t LastGoAddress() const;

 private:
  friend class SimBootloader;
  bool TakeFault(BootStage stage, std::uint8_t command, BootFaultKind& kind);
  /// True (once) when the power fails on this data block.
  bool TakePowerLoss();
  void Record(std::vector<std::uint8_t> host, std::vector<std::uint8_t> reply);
  bool Erase(const std::vector<std::uint8_t>& pages, bool global);
  bool Write(std::uint32_t address, const std::uint8_t* data, std::size_t count);
  void NoteGo(std::uint32_t address);

  SimFlashGeometry geometry_;
  mutable std::mutex mutex_;
  mutable std::condition_variable logChanged_;
  std::vector<std::uint8_t> flash_;
  std::vector<BootFault> faults_;
  int powerLossAfter_ = -1;  // data blocks still to program before the power fails; -1: never
  std::vector<BootExchange> log_;
  int goCount_ = 0;
  std::uint32_t lastGo_ = 0;
};

class SimBootloader {
 public:
  /// Puts `n` bytes on the line (at the bootloader's speed), the first of them starting no
  /// earlier than `notBefore`. Called from OnBytes; it need not wait for that time itself.
  using Sender =
      std::function<void(const std::uint8_t* data, std::size_t n, std::chrono::steady_clock::time_point notBefore)>;

  /// `state` holds the flash (a fresh one when none is given). With `paceAtLineSpeed`, a reply
  /// may start only once the line time (10 bits a byte at 115200 bit/s) of the bytes it answers
  /// has passed since the first of them arrived; `send` is told that time and paces the reply
  /// byte itself. Without it, a reply may start at once.
  explicit SimBootloader(Sender send, std::shared_ptr<SimBootloaderState> state = nullptr,
                         bool paceAtLineSpeed = false);

  /// Bytes received at the bootloader's speed, in order, as they arrive.
  void OnBytes(const std::uint8_t* data, std::size_t n);

  /// True once a Go command has been accepted: the application runs again.
  [[nodiscard]] bool WantsExit() const;
  /// True once the power failed (ArmPowerLoss); the bootloader then hears nothing more.
  [[nodiscard]] bool PowerLost() const { return powerLost_; }

 private:
  enum class Phase { Command, EraseCount, EraseList, GlobalErase, WriteAddress, WriteCount, WriteData, GoAddress };
  void OnByte(std::uint8_t byte, std::chrono::steady_clock::time_point now);
  /// The reply after the scripted faults: ACK, NACK, or 0 for silence.
  std::uint8_t Spoil(std::uint8_t reply, BootStage stage);
  /// Logs the exchange and hands the reply (none for 0) to `send_`, to start once the unit's
  /// line time has passed.
  void Answer(std::uint8_t reply);
  void Expect(Phase next);
  static bool ChecksumOk(const std::vector<std::uint8_t>& bytes);

  Sender send_;
  std::shared_ptr<SimBootloaderState> state_;
  bool pace_ = false;
  Phase phase_ = Phase::Command;
  std::uint8_t command_ = 0;
  std::vector<std::uint8_t> unit_;  // the bytes of the unit being received
  std::chrono::steady_clock::time_point unitStart_{};
  std::size_t expected_ = 2;
  std::uint32_t address_ = 0;
  bool exit_ = false;
  bool powerLost_ = false;
};

}  // namespace naru::sim
