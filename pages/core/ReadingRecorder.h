#pragma once
// A recording of live readings: a CSV file written one line per reading, each line handed to the
// system at once, so that a killed program loses nothing. The window and naructl share it.
#include <chrono>
#include <cstdint>
#include <string>

#include "link/platform/RegularFile.h"
#include "pages/core/TrendReading.h"

namespace naru::pages {

/// The first line of a recording: the columns. The status is "ok" on a reading, "sensor lost" or
/// "sensor back" on a line that marks a gap (those lines carry no values).
inline constexpr const char* kRecordingHeader =
    "time,status,level,volume (l),height (mm),voltage (mV),temperature (C),frequency (Hz),error code";

/// The columns added to every line of a recording made with the sensor's columns (naructl's, which
/// follows whichever sensor answers): the port and the serial ID of the sensor the line is about.
inline constexpr const char* kSensorColumns = ",port,serial";

/// `at` in local time with its offset from UTC, to the millisecond: 2026-12-17T09:24:21.123+01:00.
[[nodiscard]] std::string LocalIsoTime(std::chrono::system_clock::time_point at);

/// The line of a reading (without the line end).
[[nodiscard]] std::string RecordingLine(const Reading& reading, std::chrono::system_clock::time_point at);

class ReadingRecorder {
 public:
  /// Creates `path`, or empties it, and writes the header. Anything but a regular file (a
  /// folder, a FIFO, a device) is refused without waiting. False with `error` in words when it
  /// cannot; any recording that was open is closed first.
  /// With `sensorColumns`, the header and every line end with kSensorColumns, filled from
  /// SetSensor().
  [[nodiscard]] bool Open(const std::string& path, std::string& error, bool sensorColumns = false);
  /// The sensor that the following lines are about (port "COM3", serial "1A2B3C4D" or empty).
  void SetSensor(std::string port, std::string serial);
  /// Appends the reading's line. False with `error` when the write fails (a full disk).
  [[nodiscard]] bool Record(const Reading& reading, std::chrono::system_clock::time_point at, std::string& error);
  /// Appends a line that says the sensor stopped answering.
  [[nodiscard]] bool MarkLost(std::chrono::system_clock::time_point at, std::string& error);
  /// Appends a line that says a sensor answers again: "sensor back" when it is the one that was
  /// lost, "other sensor back" when another one answered.
  [[nodiscard]] bool MarkBack(std::chrono::system_clock::time_point at, std::string& error, bool sameSensor = true);
  /// Ends the recording; false with `error` when the system reports a late write error.
  bool Close(std::string& error);

  [[nodiscard]] bool IsOpen() const noexcept { return file_.IsOpen(); }
  [[nodiscard]] const std::string& path() const noexcept { return path_; }
  /// The lines written so far, the header included.
  [[nodiscard]] std::uint64_t lines() const noexcept { return lines_; }

 private:
  bool WriteLine(std::string line, std::string& error);
  /// `line` with the sensor's columns when the recording has them.
  [[nodiscard]] std::string Tagged(std::string line) const;

  platform::RegularFile file_;
  std::string path_;
  std::uint64_t offset_ = 0;
  std::uint64_t lines_ = 0;
  bool sensorColumns_ = false;
  std::string port_;
  std::string serial_;
};

}  // namespace naru::pages
