#pragma once
// A simulated NARU sensor on a pseudo-terminal, for tests, benchmarks and demonstrations.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/Records.h"
#include "sim/AdapterModel.h"
#include "sim/SimBootloader.h"

namespace naru::sim {

struct SimOptions {
  /// Published as `portDir`/COM<portNumber> (a symbolic link to the pseudo-terminal's slave).
  std::string portDir;
  int portNumber = 1;
  /// The only line speed at which the sensor hears and answers.
  std::uint32_t baudRate = 19200;
  /// When true, bytes are sent no faster than the line speed allows (10 bits a byte) and a
  /// request is taken only once its line time has passed.
  bool paceAtLineSpeed = false;
  /// Extra delay before every answer.
  std::chrono::milliseconds answerDelay{0};
  /// When true, the live readings drift slowly (a tank filling and emptying); for demonstrations.
  bool animate = false;
  /// When true, the enter-bootloader command (fmt 29) needs a password authorisation like the
  /// other writes. Off by default because the host's firmware update sends it without one.
  bool bootloaderNeedsAuthorization = false;
  /// The USB serial adapter between the line and the program (none by default: a bare pty).
  AdapterOptions adapter{};
};

/// What the sensor does wrong, once per matching request, in the order the faults were injected.
enum class FaultKind {
  BadChecksum,  ///< answer with a wrong checksum
  WrongFmt,     ///< answer with another fmt code (and a right checksum)
  Silence,      ///< no answer at all
  Truncate,     ///< send only the first `truncateTo` bytes of the answer
  Refuse,       ///< a write answered with status 1 (reads: like Silence)
  Noise,        ///< `noise` bytes sent before the answer (0x00 0x5A 0xA5 when `noise` is empty)
  Delay,        ///< answer after `delay`
  Ignore,       ///< a write answered as accepted (status 0) but not stored: a lost write
};
// Silence, Refuse and Ignore leave the sensor's memory alone (the request counts as unheard,
// refused or lost); the other kinds spoil only the answer, after the request took effect. Faults match only
// requests the sensor would answer: well formed, at its speed, to its address.

struct Fault {
  FaultKind kind = FaultKind::Silence;
  int fmt = -1;   ///< the fmt code it applies to; -1 for any
  int count = 1;  ///< how many matching requests it spoils
  int skip = 0;   ///< how many matching requests pass unharmed before it starts
  int truncateTo = 3;
  std::vector<std::uint8_t> noise;
  std::chrono::milliseconds delay{0};
};

/// A fault of `kind` on `count` requests of `fmt` (-1: any).
[[nodiscard]] inline Fault MakeFault(FaultKind kind, int fmt = -1, int count = 1) {
  Fault fault;
  fault.kind = kind;
  fault.fmt = fmt;
  fault.count = count;
  return fault;
}

/// One request frame as the sensor received it.
struct LoggedFrame {
  std::uint8_t fmt = 0;
  std::vector<std::uint8_t> bytes;  ///< the whole request frame
  std::uint32_t lineSpeed = 0;      ///< the speed the port was set to when it arrived
  bool answered = false;            ///< false for frames at the wrong speed, silenced or malformed ones
  bool authorized = false;          ///< for writes: whether an authorization preceded it
};

class SimSensor {
 public:
  explicit SimSensor(SimOptions options);
  ~SimSensor();  ///< stops the sensor's thread and removes the published link
  SimSensor(const SimSensor&) = delete;
  SimSensor& operator=(const SimSensor&) = delete;

  /// Creates the pseudo-terminal, publishes COMn (creating `portDir` if missing, replacing a stale
  /// link) and starts answering. False (with `error`) on failure. May be called again after Stop.
  [[nodiscard]] bool Start(std::string* error = nullptr);
  /// Stops answering and removes the published link (if it still points to this sensor).
  void Stop();

  /// Factory-fresh contents: a plausible identity, settings, calibration table and live readings.
  [[nodiscard]] static RecordData DefaultRecords();

  /// Reads or edits the sensor's memory under its lock.
  [[nodiscard]] RecordData Records() const;
  void EditRecords(const std::function<void(RecordData&)>& edit);

  void InjectFault(const Fault& fault);
  void ClearFaults();

  /// Every request frame received so far, in order.
  [[nodiscard]] std::vector<LoggedFrame> FrameLog() const;
  void ClearLog();
  /// Waits until the log holds at least `count` frames; false on timeout.
  bool WaitForFrames(std::size_t count, std::chrono::milliseconds timeout) const;

  /// The device path of the pseudo-terminal's slave (what COMn links to).
  [[nodiscard]] std::string DevicePath() const;
  [[nodiscard]] std::uint32_t LineSpeed() const noexcept;
  /// Changes the speed at which the sensor listens and its stored `sensorBaudRate` (a write of
  /// fmt 14 does the same once its answer has gone out).
  void SetLineSpeed(std::uint32_t baud);

  /// Changes the adapter model from now on (bytes already held keep their timer).
  void SetAdapter(const AdapterOptions& adapter);
  [[nodiscard]] AdapterOptions Adapter() const;

  /// The published name, `portDir`/COM<portNumber>.
  [[nodiscard]] std::string LinkPath() const;
  /// Switches the drifting of the live readings on or off (SimOptions::animate).
  void SetAnimate(bool on);
  /// Pours or drains the tank: the fuel moves evenly to `fuel` (0 empty .. 1 full) over
  /// `seconds` and then stays there. Turns the drifting on, so that the pour is followed.
  void PourTo(double fuel, double seconds);
  /// True between an accepted fmt 29 and the bootloader's exit: the sensor then hears only bytes
  /// at 115200 bit/s and hands them to its SimBootloader.
  [[nodiscard]] bool InBootloader() const;
  /// The bootloader's flash, faults and log (they outlive each bootloader session).
  [[nodiscard]] SimBootloaderState& Bootloader();

  /// A power failure in the middle of a firmware update: while the bootloader programs the data
  /// block after the next `afterWrites` ones, the power goes. Half of that block reaches the flash,
  /// the line stays silent for `offFor`, and then the sensor starts again in its bootloader (its
  /// application is incomplete): it answers only the bootloader at 115200 bit/s until a Go.
  void InjectPowerLoss(int afterWrites, std::chrono::milliseconds offFor);
  /// Ends a power failure now; returns once the sensor has started again in its bootloader.
  void RestorePower();
  /// True while the power is off.
  [[nodiscard]] bool PoweredOff() const;
  /// Waits until the power has failed; false on timeout.
  bool WaitForPowerLoss(std::chrono::milliseconds timeout) const;
  /// How many bytes the sensor's line received while set to `speed` (whatever it made of them),
  /// since the start or the last ClearLog.
  [[nodiscard]] std::size_t BytesReceivedAt(std::uint32_t speed) const;

  /// Saves and loads the sensor's memory as text (one `name hex-bytes` line per record). A record
  /// missing from the text keeps its value; malformed text fails with `error` and changes nothing.
  [[nodiscard]] std::string DumpState() const;
  [[nodiscard]] bool LoadState(const std::string& text, std::string* error = nullptr);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace naru::sim
