#pragma once
// What the simulated sensor does with a request: its memory, the password authorisation and the
// answer frame. No line, no threads, no time of its own: the caller passes the clock in.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "link/Records.h"

namespace naru::sim {

/// The outcome of one request.
struct Reply {
  std::vector<std::uint8_t> frame;  ///< the answer; empty when the sensor stays silent
  bool isWrite = false;
  bool accepted = false;                      ///< writes: status 0 was sent
  bool wasAuthorized = false;                 ///< writes: an authorisation was pending when it arrived
  std::optional<std::uint32_t> newLineSpeed;  ///< to apply once the answer has gone out
  bool enterBootloader = false;               ///< likewise
};

class SensorModel {
 public:
  /// Level units per full scale of the live readings.
  static constexpr std::uint16_t kLevelMax = 4095;

  explicit SensorModel(const RecordData& records) : records_(records) {}

  [[nodiscard]] RecordData& Records() noexcept { return records_; }
  [[nodiscard]] const RecordData& Records() const noexcept { return records_; }

  /// Whether the enter-bootloader command needs a password authorisation like other writes.
  /// Off by default: the host's firmware update sends it without one.
  void SetBootloaderNeedsAuthorization(bool needs) noexcept { bootloaderNeedsAuth_ = needs; }

  /// True when `fmt` is a code the sensor reads out (as opposed to a command or a write).
  [[nodiscard]] static bool IsRead(std::uint8_t fmt) noexcept;

  /// Handles a well-formed request for `fmt` with its payload. `refuse` forces a write to be
  /// refused (status 1, no effect; the authorisation is still used up). `unixNow` is the host
  /// computer's present time, for the sensor's clock.
  [[nodiscard]] Reply Handle(std::uint8_t fmt, const std::uint8_t* payload, std::size_t n, bool refuse,
                             std::int64_t unixNow);

  /// Recomputes the live readings from `working.oscFrequency` and the calibration: the empty and
  /// full frequencies (maxCalibFreq / minCalibFreq), the calibration table and the output settings.
  void RecomputeReadings() noexcept;

  /// Moves the simulated fuel a little: `seconds` of a slow filling and emptying cycle, or of the
  /// pour that PourTo started.
  void Animate(double seconds) noexcept;

  /// Starts a pour: from now on Animate moves the fuel evenly to `fuel` (0 empty .. 1 full) over
  /// `seconds`, then holds it there, so that the level settles as in a tank being calibrated.
  void PourTo(double fuel, double seconds) noexcept;

  /// The sensor's clock: unix time as last set by the host (running on since), or the host time.
  [[nodiscard]] std::int64_t SensorTime(std::int64_t unixNow) const noexcept { return unixNow + clockOffset_; }

 private:
  bool ApplyWrite(std::uint8_t fmt, const std::uint8_t* payload, std::size_t n, std::int64_t unixNow, Reply& reply);
  void FactoryReset() noexcept;
  void AddHistory(std::uint8_t code, std::uint32_t value, std::int64_t unixNow) noexcept;

  RecordData records_;
  bool authorized_ = false;
  bool bootloaderNeedsAuth_ = false;
  std::int64_t clockOffset_ = 0;
  double phase_ = 0.0;
  /// A pour in progress or done; while set, the fuel follows it instead of the cycle.
  struct Pour {
    double from;
    double to;
    double seconds;
    double elapsed;
  };
  std::optional<Pour> pour_;
};

/// The payload length of a request the sensor knows, as FmtTable and the extra commands give it;
/// empty for unknown codes, 0xFF included (it marks "no code" in the table, it is no code itself).
[[nodiscard]] std::optional<std::uint16_t> KnownRequestLength(std::uint8_t fmt) noexcept;

/// Builds a response frame: 0x31, 0xFF, fmt, payload, Crc8 over everything before it.
[[nodiscard]] std::vector<std::uint8_t> ResponseFrame(std::uint8_t fmt, const std::uint8_t* payload, std::size_t n);

/// Factory-fresh memory: identity, settings, a 5-point calibration table and live readings.
[[nodiscard]] RecordData FactoryRecords(std::uint32_t lineSpeed);

}  // namespace naru::sim
