#pragma once
// One entry of the job log: a write to a sensor, who made it, what it changed and how it ended.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace naru::joblog {

/// One value that a job changed, in the units and texts the window shows. Never a password:
/// a password change is the single row PasswordChanged() makes.
struct Change {
  std::string group;  ///< the part of the settings, e.g. "Sensor Configurations"
  std::string name;   ///< the setting's camelCase name, e.g. "filterTime"
  std::string oldValue;
  std::string newValue;
  /// Where the change stands on the sensor: "written", "not written" or "unknown" (the account
  /// of the write, see link/WriteOutcome.h); empty in entries logged before states were kept.
  std::string state = {};

  bool operator==(const Change&) const = default;
};

/// Results a job ends with. Writers may use other words; these are the ones the tools use.
inline constexpr std::string_view kResultOk = "ok";
inline constexpr std::string_view kResultFailed = "failed";
/// What was read back from the sensor differs from what was written.
inline constexpr std::string_view kResultMismatch = "mismatch";
inline constexpr std::string_view kResultStopped = "stopped";
/// Some of the changes reached the sensor and some did not (or nobody can tell).
inline constexpr std::string_view kResultPartlyWritten = "partly written";
/// The sensor would not take the password: nothing was written, and no change is logged.
inline constexpr std::string_view kResultRefused = "refused";
/// The sensor stopped answering in the middle of the job (a pulled cable, its power cut).
inline constexpr std::string_view kResultLost = "lost sensor";

/// Operation names shared by the window and naructl, so that one filter finds both.
inline constexpr std::string_view kOpSaveProfile = "save profile";
inline constexpr std::string_view kOpSavePassword = "save password";
inline constexpr std::string_view kOpSaveCalibrationTable = "save calibration table";
inline constexpr std::string_view kOpSetEmpty = "set empty";
inline constexpr std::string_view kOpSetFull = "set full";
inline constexpr std::string_view kOpFactoryReset = "factory reset";
inline constexpr std::string_view kOpFirmwareUpdate = "firmware update";
inline constexpr std::string_view kOpFirmwareRecovery = "firmware recovery";

/// A job as it is logged. Built by the writer when the job has ended, then handed to
/// JobLog::Append.
struct Job {
  std::int64_t id = 0;  ///< set by the database; 0 before
  std::string time;     ///< UTC, "YYYY-MM-DDTHH:MM:SSZ"; Append stamps the current time when empty
  std::string program;  ///< "naructl" or "naru-configurator"
  std::string serial;   ///< eight upper-case hexadecimal digits, as the window shows it; empty when unknown
  std::string port;     ///< "COM3"
  std::string operation;
  std::string result;
  std::string error;  ///< why it failed; empty on success
  std::vector<Change> changes;

  /// Adds a change row; returns the job for chaining.
  Job& Changed(std::string group, std::string name, std::string oldValue, std::string newValue,
               std::string state = {}) {
    changes.push_back({std::move(group), std::move(name), std::move(oldValue), std::move(newValue), std::move(state)});
    return *this;
  }
  /// The row that stands for a new password: it says that it changed and nothing about it.
  Job& PasswordChanged() { return Changed("Password", "password", "", "changed"); }

  bool operator==(const Job&) const = default;
};

/// A serial number as the window shows it: eight upper-case hexadecimal digits.
[[nodiscard]] std::string SerialText(std::uint32_t serial);

/// The current time in UTC as the log keeps it: "YYYY-MM-DDTHH:MM:SSZ".
[[nodiscard]] std::string UtcNow();

/// A UTC date "YYYY-MM-DD" (its midnight) or time "YYYY-MM-DDTHH:MM:SS" (with or without a
/// trailing Z) as the log keeps times; nothing for any other text or an impossible date.
[[nodiscard]] std::optional<std::string> ParseUtcTime(std::string_view text);

/// A serial number as typed (one to eight hexadecimal digits, either case) as the log keeps it;
/// nothing for any other text.
[[nodiscard]] std::optional<std::string> ParseSerial(std::string_view text);

}  // namespace naru::joblog
