#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "link/PortProblems.h"
#include "link/Records.h"
#include "link/SerialPort.h"
#include "link/WriteOutcome.h"

namespace naru {

inline constexpr std::uint8_t ACK_BYTE = 0x79;
inline constexpr std::uint8_t NACK_BYTE = 0x1F;

// The sensor's serial bootloader.
inline constexpr std::uint8_t BOOT_CMD_ERASE = 0x43;
inline constexpr std::uint8_t BOOT_CMD_WRITE_MEMORY = 0x31;
inline constexpr std::uint8_t BOOT_CMD_GO = 0x21;
/// Get ID: answered without any change to the memory; used only to ask whether a bootloader listens.
inline constexpr std::uint8_t BOOT_CMD_GET_ID = 0x02;
inline constexpr std::uint8_t GLOBAL_ERASE = 0xFF;
inline constexpr std::uint32_t APPLICATION_START_ADDRESS = 0x08002800;
inline constexpr const char* BOOTLOADER_LINE_SETTINGS = "115200,n,8,1";

/// The sensor on the serial line: frames, locked transactions, discovery and (in
/// SensorBootloader.cpp) the bootloader commands. Functions return 1 for success, 0 for failure
/// and never throw. A failed exchange leaves every record untouched.
class CSensor {
 public:
  /// `records` receives the payloads of successful reads (under its guard) and supplies the
  /// payloads of writes; it must outlive the sensor.
  explicit CSensor(SensorRecords& records) : records_(records) {}
  CSensor(const CSensor&) = delete;
  CSensor& operator=(const CSensor&) = delete;

  /// Sends a request frame; inside `lock` only.
  int KEVO_Request(std::uint8_t address, std::uint8_t fmt, const std::uint8_t* payload, std::uint16_t length);
  /// Reads and checks a response of `length` payload bytes; copies the payload to `destination`
  /// (a field of the records, or null). For a write answer (no destination, length 1) a status
  /// of 1 is a failure. Inside `lock` only.
  int KEVO_Reponse(std::uint8_t fmt, std::uint8_t* destination, std::uint16_t length);

  /// One read exchange; `destination` points into the records (or to caller storage).
  int ReadData(std::uint8_t fmt, std::uint8_t* destination, std::uint16_t length);
  /// One write exchange; `payload` points into the records (copied under their guard) or is null.
  int WriteData(std::uint8_t fmt, const std::uint8_t* payload, std::uint16_t length);
  /// WriteData that tells a refusal (a valid answer whose status says no, given in `status`)
  /// from no valid answer at all, which leaves open whether the sensor took the value.
  WriteAnswer Write(std::uint8_t fmt, const std::uint8_t* payload, std::uint16_t length,
                    std::uint8_t* status = nullptr);
  /// Waits for the bootloader's acknowledge byte; the caller holds `lock`.
  int WaitAck(int timeoutMs);
  /// The same within a named acknowledgement limit.
  int WaitAck(const TimeLimits& limits);

  /// The limits of every exchange from now on (the defaults unless set). Taken under `lock`, so
  /// an exchange in progress keeps the ones it started with.
  void SetTimeLimits(const SensorTimeLimits& limits);

  /// Walks COM1..COM255 and the line speeds; 1 with the sensor's port left open, else 0.
  /// `stopRequested`, when given, is asked between ports so that a closing program need not
  /// wait for a whole scan. `problems`, when given, receives the ports passed over that exist but
  /// could not be opened for lack of rights or because another program holds them, in scan order.
  int ScanPorts(const std::function<bool()>& stopRequested = {}, PortProblems* problems = nullptr);
  /// ScanPorts over `ports` alone (numbers 1..255, tried in the order given; others are passed
  /// over), so that several sensors, each with its own list, can be searched for side by side.
  /// `speedFirst`, when it is one of the line speeds, is tried before the others on each port:
  /// a sensor coming back on its adapter answers at the speed it had.
  int ScanPorts(std::span<const int> ports, const std::function<bool()>& stopRequested = {},
                PortProblems* problems = nullptr, std::uint32_t speedFirst = 0);

  // Bootloader commands (SensorBootloader.cpp), used by the firmware update only.

  /// Asks the sensor's application to start its bootloader (fmt 29), reopens the port by
  /// portName() at 115200,n,8,1 and sets `bootloaderEntered` to 1. Holds `lock` throughout.
  int InitFwMode(std::atomic<int>& bootloaderEntered);
  /// Purges both directions, then sends `command` and its complement. Takes no lock.
  int SendCmd(std::uint8_t command);
  /// Sends the bytes followed by their checksum (0xFF XOR each byte). No purge, no lock. 0 when
  /// `count` does not fit the request buffer.
  int SendData(const std::uint8_t* bytes, std::size_t count);
  /// Erase command. `request` is GLOBAL_ERASE alone, or N followed by the N + 1 page
  /// numbers; 0 when it is shorter than its first byte says.
  int EraseMemory(std::span<const std::uint8_t> request);
  /// Write Memory command for one block: N (data bytes - 1) followed by the data bytes, written
  /// at `address` (sent least significant byte first); 0 when the block is shorter than N says.
  int WriteMemory(std::uint32_t address, std::span<const std::uint8_t> block);
  /// Go command: the sensor starts the program at `address`.
  int Go(std::uint32_t address);
  /// True when the last Erase, Write Memory or Go failed because nothing came back from the
  /// sensor: no acknowledgement or refusal within its limit, or a line that would not take the
  /// bytes (a pulled adapter). A refusal leaves it false: a sensor that refuses is still there.
  [[nodiscard]] bool LastBootCommandUnanswered();

  // Recovery of a sensor left in its bootloader (BootloaderSearch.cpp).

  /// Looks for a sensor that waits in its bootloader on `port`, or on COM1..COM255 in turn when
  /// it is empty. A port whose sensor answers the application protocol holds a healthy sensor: it
  /// is closed again without a byte sent to it at 115200 bit/s. `stopRequested`, when given, is
  /// asked between ports. 1 with the port open at 115200,n,8,1 and portName() set; else 0 with no
  /// port open.
  int FindBootloader(const std::string& port, const std::function<bool()>& stopRequested = {});
  /// Asks whatever listens on the open port at 115200 bit/s for the bootloader's Get ID; 1 when
  /// a bootloader answered (acknowledged or refused). The port is left at 115200,n,8,1.
  int ProbeBootloader();

  CSerialPort& port() noexcept { return port_; }
  std::recursive_mutex& lock() noexcept { return lock_; }
  SensorRecords& records() noexcept { return records_; }

  [[nodiscard]] std::string portName() const;
  [[nodiscard]] std::uint32_t baudRate() const;
  [[nodiscard]] std::uint8_t discoveredType() const;
  [[nodiscard]] bool IsOpen() const noexcept { return open_.load(std::memory_order_acquire); }
  /// True when the port's device went away (a hang-up seen by an exchange, or MarkPortGone) since
  /// it was opened: the sensor is lost at once, whatever the count of failed refreshes.
  [[nodiscard]] bool PortGone() const noexcept { return gone_.load(std::memory_order_acquire); }
  /// The device behind the open port was removed (the system said so): exchanges waiting for the
  /// line fail at once from now on. Takes no lock, so that it never waits for an exchange; the
  /// caller closes the port afterwards.
  void MarkPortGone() noexcept;
  /// MarkPortGone when the open port's device is `device` (as the system names it, "/dev/ttyUSB0");
  /// true when it was. A port opened since on another device is left alone.
  bool MarkPortGoneIfOn(const std::string& device);
  /// The device node the open port leads to, links followed ("/dev/ttyUSB0"); empty when closed.
  [[nodiscard]] std::string deviceNode() const;

  /// Opens and closes the port under `lock`, so that no exchange runs on a port being replaced.
  /// `why`, when given, receives the reason of a failed open (OpenError::None on success).
  int OpenPort(const std::string& name, OpenError* why = nullptr);
  /// OpenPort for a device opened by other means (see CSerialPort::Attach); 0 for null.
  int OpenPort(std::unique_ptr<SerialDevice> device);
  void ClosePort();

  static constexpr std::size_t kBufferSize = 2048;

 private:
  /// Reads a bootloader reply (ACK or NACK) behind the echo of the message last sent, within the
  /// limits set on the port; false when none came.
  bool ReceiveAcknowledgement(std::uint8_t& reply);
  /// True while the port is open; otherwise traces "COM Port is not OPEN".
  [[nodiscard]] bool OpenOrTrace() const;
  /// True when the open port answers the discovery's read at one of the sensor's line speeds.
  bool AnswersApplication();
  /// A bootloader command followed by its start address, each acknowledged; inside `lock`.
  int CommandWithAddress(std::uint8_t command, std::uint32_t address, const TimeLimits& addressAck);
  void SetFound(const std::string& name, std::uint32_t baud);
  /// After a failed exchange, inside `lock`: a device that hung up makes the port gone.
  void NoteHangUp();

  SensorRecords& records_;
  CSerialPort port_;
  std::atomic<bool> open_{false};
  std::atomic<bool> gone_{false};
  std::recursive_mutex lock_;
  std::uint8_t requestBuffer_[kBufferSize]{};
  std::uint8_t responseBuffer_[kBufferSize]{};
  bool bootUnanswered_ = false;  // under lock_: see LastBootCommandUnanswered
  std::size_t sentSize_ = 0;     // how much of requestBuffer_ went out last: what an echo returns
  // What arrives for one answer: its echo, noise ahead of it and the answer itself.
  std::uint8_t receiveBuffer_[2 * kBufferSize]{};
  mutable std::mutex infoMutex_;  // portName_, baudRate_, devicePaths_, interrupt_
  /// Ends the waits of the open port's device when the system says it was removed.
  std::shared_ptr<DeviceInterrupt> interrupt_;
  std::string portName_;
  /// The open port's device as named and as its links lead (both, as a removal may name either).
  std::string devicePath_, deviceNode_;
  std::uint32_t baudRate_ = 0;
  std::uint8_t discoveredType_ = 0;  // written under the records guard
  SensorTimeLimits limits_;          // under lock_
};

}  // namespace naru
