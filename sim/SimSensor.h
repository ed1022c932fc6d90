#pragma once
// A simulated NARU sensor on a pseudo-terminal, for tests, benchmarks and demonstrations.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/Records.h"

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
};

/// What the sensor does wrong, once per matching request, in the order the faults were injected.
enum class FaultKind {
  BadChecksum,    ///< answer with a wrong checksum
  WrongFmt,       ///< answer with another fmt code (and a right checksum)
  Silence,        ///< no answer at all
  Truncate,       ///< send only the first `truncateTo` bytes of the answer
  Refuse,         ///< a write answered with status 1 (reads: like Silence)
  Noise,          ///< `noise` bytes sent before the answer
  Delay,          ///< answer after `delay`
};

struct Fault {
  FaultKind kind = FaultKind::Silence;
  int fmt = -1;  ///< the fmt code it applies to; -1 for any
  int count = 1; ///< how many matching requests it spoils
  int truncateTo = 3;
  std::vector<std::uint8_t> noise;
  std::chrono::milliseconds delay{0};
};

/// One request frame as the sensor received it.
struct LoggedFrame {
  std::uint8_t fmt = 0;
  std::vector<std::uint8_t> bytes;  ///< the whole request frame
  std::uint32_t lineSpeed = 0;      ///< the speed the port was set to when it arrived
  bool answered = false;            ///< false for frames at the wrong speed, silenced or malformed ones
  bool authorized = false;          ///< for writes: whether an authorization preceded it
};

/// The sensor's memory: the same records the program keeps, in the same layout.
struct SimState {
  RecordData records{};
  /// Names the state for the dump: serial, versions etc. live in `records`.
};

class SimSensor {
 public:
  explicit SimSensor(SimOptions options);
  ~SimSensor();  ///< stops the sensor's thread and removes the published link
  SimSensor(const SimSensor&) = delete;
  SimSensor& operator=(const SimSensor&) = delete;

  /// Creates the pseudo-terminal, publishes COMn and starts answering. False (with `error`) on failure.
  [[nodiscard]] bool Start(std::string* error = nullptr);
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
  /// Changes the speed at which the sensor listens (also done by a write of fmt 14).
  void SetLineSpeed(std::uint32_t baud);

  /// Saves and loads the sensor's memory as text (one `name hex-bytes` line per record).
  [[nodiscard]] std::string DumpState() const;
  [[nodiscard]] bool LoadState(const std::string& text, std::string* error = nullptr);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace naru::sim
