/*
 * Writes live readings as CSV. Open refuses anything but a regular file, empties it and writes the
 * header. Record, MarkLost and MarkBack each build one line, which Tagged extends with the port
 * and serial set by SetSensor when the recording has those columns. WriteLine then writes the line
 * at the running offset in one call and counts it. Close ends the file and reports a late error.
 */
#include "pages/core/ReadingRecorder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <span>

#include "link/platform/LocalTime.h"
#include "text/Numbers.h"

namespace naru::pages {
namespace {

std::string SystemReason(int error) { return std::strerror(error); }

// After time and status come seven empty fields, one for each value column of the header.
std::string MarkLine(std::chrono::system_clock::time_point at, const char* status) {
  return LocalIsoTime(at) + "," + status + ",,,,,,,";
}

}  // namespace

std::string LocalIsoTime(std::chrono::system_clock::time_point at) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(at.time_since_epoch()).count();
  // Whole seconds rounded down, so that a time before 1970 still has 0..999 milliseconds.
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  // ms % 1000 is negative before 1970, so a second is borrowed. For example, -1500 ms becomes
  // second -2 plus 500 ms.
  long millis = static_cast<long>(ms % 1000);
  if (millis < 0) {
    millis += 1000;
    --seconds;
  }
  std::tm local{};
  long offsetSeconds = 0;
  // An empty string when the platform cannot convert the time.
  if (!platform::LocalTimeOf(seconds, local, offsetSeconds)) return std::string();
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  // An offset of -12600 seconds is -210 minutes, printed as -03:30.
  const long offsetMinutes = offsetSeconds / 60;
  const long absolute = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  char text[96];
  std::snprintf(text, sizeof text, "%s.%03ld%c%02ld:%02ld", date, millis, offsetMinutes < 0 ? '-' : '+', absolute / 60,
                absolute % 60);
  return text;
}

std::string RecordingLine(const Reading& reading, std::chrono::system_clock::time_point at) {
  std::string line = LocalIsoTime(at);
  line += ",ok,";
  line += std::to_string(reading.level);
  line += ',';
  line += text::FormatNumber(static_cast<float>(reading.volumeTenths) / 10.0F);
  line += ',';
  line += text::FormatNumber(static_cast<float>(reading.heightTenths) / 10.0F);
  line += ',';
  line += std::to_string(reading.voltageMv);
  line += ',';
  line += std::to_string(reading.temperature);
  line += ',';
  line += std::to_string(reading.oscFrequency);
  line += ',';
  line += std::to_string(reading.errorCode);
  return line;
}

bool ReadingRecorder::Open(const std::string& path, std::string& error, bool sensorColumns) {
  std::string ignored;
  // Any earlier recording is closed first, and its close error is dropped, so a failed Open leaves
  // nothing open.
  Close(ignored);
  platform::FileError fileError;
  platform::RegularFile file = platform::RegularFile::Open(path, platform::FileAccess::Write, fileError);
  if (!file.IsOpen()) {
    error = "cannot record to " + path + ": " + fileError.Reason();
    return false;
  }
  // Only now that the file is known to be a regular one is it emptied.
  if (::ftruncate(file.fd(), 0) != 0) {
    error = "cannot record to " + path + ": " + SystemReason(errno);
    return false;
  }
  file_ = std::move(file);
  path_ = path;
  offset_ = 0;
  lines_ = 0;
  sensorColumns_ = sensorColumns;
  // A failed header write closes the file again, so a successful Open always has its header
  // written.
  if (!WriteLine(std::string(kRecordingHeader) + (sensorColumns ? kSensorColumns : ""), error)) {
    Close(ignored);
    return false;
  }
  return true;
}

bool ReadingRecorder::Record(const Reading& reading, std::chrono::system_clock::time_point at, std::string& error) {
  return WriteLine(Tagged(RecordingLine(reading, at)), error);
}

void ReadingRecorder::SetSensor(std::string port, std::string serial) {
  port_ = std::move(port);
  serial_ = std::move(serial);
}

std::string ReadingRecorder::Tagged(std::string line) const {
  // Port names and serial IDs are letters and digits: nothing to quote.
  if (sensorColumns_) line += "," + port_ + "," + serial_;
  return line;
}

bool ReadingRecorder::MarkLost(std::chrono::system_clock::time_point at, std::string& error) {
  return WriteLine(Tagged(MarkLine(at, "sensor lost")), error);
}

bool ReadingRecorder::MarkBack(std::chrono::system_clock::time_point at, std::string& error, bool sameSensor) {
  return WriteLine(Tagged(MarkLine(at, sameSensor ? "sensor back" : "other sensor back")), error);
}

bool ReadingRecorder::WriteLine(std::string line, std::string& error) {
  if (!file_.IsOpen()) {
    error = "no recording is open";
    return false;
  }
  // The line end is added here, so callers pass lines without it.
  line += '\n';
  // One write per line, straight to the system: no buffer of ours holds a reading back.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
  // offset_ and lines_ advance only after a successful write, so a failed write leaves both
  // unchanged.
  if (!file_.WriteAt(std::span<const std::uint8_t>(bytes, line.size()), offset_)) {
    error = "cannot write to " + path_ + ": " + SystemReason(errno);
    return false;
  }
  offset_ += line.size();
  ++lines_;
  return true;
}

bool ReadingRecorder::Close(std::string& error) {
  if (!file_.IsOpen()) return true;
  const bool closed = file_.Close();
  if (!closed) error = "cannot finish " + path_ + ": " + SystemReason(errno);
  // The handle is reset even when closing fails, so IsOpen turns false either way.
  file_ = platform::RegularFile();
  return closed;
}

}  // namespace naru::pages
