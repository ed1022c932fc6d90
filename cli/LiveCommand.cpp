// naructl live: the live readings, one line per refresh.
#include <chrono>
#include <climits>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "cli/Json.h"
#include "cli/Output.h"
#include "cli/Session.h"
#include "link/Codes.h"
#include "link/platform/SerialEvents.h"
#include "pages/core/ReadingRecorder.h"
#include "pages/core/TrendReading.h"

namespace naru::cli {

namespace {

/// The sensor that the lines are about: its port and serial ID (empty when it did not give it).
struct Followed {
  std::string port;
  std::string serial;
};

/// A line of --json that is no reading: "lost" when the sensor stopped answering, "back" when it
/// answers again, "other sensor back" when another sensor answered in its place.
void PrintEvent(std::string_view event, const Followed& sensor) {
  PrintLine(JsonObject().Add("event", event).Add("port", sensor.port).Add("serial", sensor.serial).str());
}

void PrintReading(const WorkingParameters& w, bool json, const Followed& sensor) {
  const std::string_view errorText = SensorErrorText(w.errorCode);
  if (json) {
    PrintLine(JsonObject()
                  .Add("event", "reading")
                  .Add("port", sensor.port)
                  .Add("serial", sensor.serial)
                  .Add("level", w.level)
                  .AddNumberText("volumeLiters", Tenths(w.volumeTenths))
                  .AddNumberText("heightMm", Tenths(w.heightTenths))
                  .Add("voltageMv", w.voltageOutMv)
                  .Add("temperature", w.temperature)
                  .Add("oscFrequency", w.oscFrequency)
                  .Add("errorCode", w.errorCode)
                  .Add("errorText", errorText)
                  .str());
    return;
  }
  // Built piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on one long chain of "+".
  std::string line = "level ";
  line += std::to_string(w.level);
  line += "  volume ";
  line += Tenths(w.volumeTenths);
  line += " l  height ";
  line += Tenths(w.heightTenths);
  line += " mm  voltage ";
  line += std::to_string(w.voltageOutMv);
  line += " mV  temperature ";
  line += std::to_string(w.temperature);
  line += " C  osc ";
  line += std::to_string(w.oscFrequency);
  line += " Hz  error ";
  line += w.errorCode == 0 ? std::string("None") : std::to_string(w.errorCode);
  if (!errorText.empty()) {
    line += ' ';
    line += errorText;
  }
  PrintLine(line);
}

std::string SerialText(std::uint32_t serial) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", serial);
  return text;
}

/// The sensor's serial number, to tell whether the sensor that comes back is the same one.
std::optional<std::uint32_t> ReadSerial(Session& session) {
  if (!session.link().Protocol_Request_Data(FMT_GET_SERIAL_ID, DIR_READ)) return std::nullopt;
  return session.link().records.Snapshot().params.device.serialId;
}

/// What a recording needs besides the readings: the sensor type and output range, from which the
/// voltage of an A/F sensor is worked out as the window shows it. A failed read leaves the voltage
/// as the sensor reports it.
void ReadVoltageSettings(Session& session) {
  (void)session.link().Protocol_Request_Data(FMT_GET_SENSOR_TYPE, DIR_READ);
  (void)session.link().Protocol_Request_Data(FMT_GET_OUTPUT_CONFIG, DIR_READ);
}

/// --csv FILE: the recording, when one was asked for.
class Recording {
 public:
  /// False (reported) when the file cannot be made.
  bool Open(const CommandArgs& args) {
    const auto csv = args.options.find("--csv");
    if (csv == args.options.end()) return true;
    std::string error;
    if (!recorder_.Open(csv->second, error, /*sensorColumns=*/true)) {
      ReportError(error);
      return false;
    }
    return true;
  }
  [[nodiscard]] bool active() const noexcept { return recorder_.IsOpen(); }
  /// Each writes one line at once; false (reported) when the write fails.
  bool AddReading(const RecordData& records) {
    std::string error;
    return Done(!active() || recorder_.Record(pages::ReadingFromRecords(records), Now(), error), error);
  }
  bool MarkLost() {
    std::string error;
    return Done(!active() || recorder_.MarkLost(Now(), error), error);
  }
  bool MarkBack(bool sameSensor) {
    std::string error;
    return Done(!active() || recorder_.MarkBack(Now(), error, sameSensor), error);
  }
  void SetSensor(const Followed& sensor) { recorder_.SetSensor(sensor.port, sensor.serial); }

 private:
  static std::chrono::system_clock::time_point Now() { return std::chrono::system_clock::now(); }
  static bool Done(bool written, const std::string& error) {
    if (!written) ReportError(error);
    return written;
  }
  pages::ReadingRecorder recorder_;
};

/// Takes the device events that wait; true when one of them removed the sensor's device, which
/// then counts as gone (its next exchange fails without the line).
bool TakeRemovals(SerialEventWatch* watch, Session& session) {
  if (watch == nullptr) return false;
  bool removed = false;
  for (const SerialEvent& event : watch->Drain())
    if (event.kind == SerialEvent::Kind::Removed && session.link().sensor.MarkPortGoneIfOn(event.device))
      removed = true;
  return removed;
}

int RunLive(const CommandArgs& args) {
  if (args.ManyPorts()) {
    // It follows one sensor without end, and searches every port again when that one is lost.
    ReportError("live follows one sensor; --ports and --all-ports are not for it");
    return kExitUsage;
  }
  long long count = 0;
  long long intervalMs = 0;
  std::string error;
  if (!NumberOption(args, "--count", 1, LLONG_MAX, 0, count, error) ||
      !NumberOption(args, "--interval-ms", 0, INT_MAX, SensorLink::kRefreshPeriodMs, intervalMs, error)) {
    ReportError(error);
    return kExitUsage;
  }

  // The file first: a recording that cannot be made is said before any sensor is searched.
  Recording recording;
  if (!recording.Open(args)) return kExitFailure;

  Session session(args);
  if (const int rc = session.Connect(); rc != kExitOk) return rc;
  // An adapter pulled between two readings is seen at once, not at the next reading.
  const std::unique_ptr<SerialEventWatch> watch = WatchSerialEvents();
  const int watchFd = watch ? watch->fd() : -1;
  std::optional<std::uint32_t> serial = ReadSerial(session);
  Followed followed{session.link().sensor.portName(), serial ? SerialText(*serial) : std::string()};
  recording.SetSensor(followed);
  if (recording.active()) ReadVoltageSettings(session);

  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::milliseconds(intervalMs);
  auto next = Clock::now();
  int failures = 0;
  for (long long done = 0; count == 0 || done < count;) {
    if (done > 0 || failures > 0) {
      // A fixed period, like the program's refresh: the time of the exchange is part of it.
      next += period;
      for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
        if (interrupt::WaitFor(std::max(left, std::chrono::milliseconds(0)), watchFd)) return kExitOk;
        if (TakeRemovals(watch.get(), session) || Clock::now() >= next) break;
      }
    }
    if (interrupt::Requested()) return kExitOk;
    // The refresh operation ends "done" even when its one read failed and the readings are those
    // of the previous refresh; the read is made here directly so that a failure is seen.
    if (session.link().Protocol_Request_Data(FMT_GET_WORKING_PARAMETERS, DIR_READ)) {
      failures = 0;
      const RecordData records = session.link().records.Snapshot();
      // Recorded before it is printed: a printed reading is in the file already.
      if (!recording.AddReading(records)) return kExitFailure;
      PrintReading(records.working, args.json, followed);
      ++done;
      continue;
    }
    if (interrupt::Requested()) return kExitOk;
    // One missed answer may be noise on the line; several in a row are a pulled cable or a
    // sensor without power. Then every port is searched again, as at the start. A device that
    // hung up or was removed is gone at once.
    const bool gone = session.link().sensor.PortGone();
    if (++failures < SensorLink::kLostAfterFailedRefreshes && !gone) continue;
    const std::string port = session.link().sensor.portName();
    if (gone)
      ReportError("lost the sensor: " + port +
                  " is gone (its adapter was unplugged); searching every port (Ctrl-C ends)");
    else
      ReportError("lost the sensor: no answer on " + port +
                  ", check the cable and power; searching every port (Ctrl-C ends)");
    if (!recording.MarkLost()) return kExitFailure;
    if (args.json) PrintEvent("lost", followed);
    if (session.Reconnect() != kExitOk) return kExitOk;  // Ctrl-C while searching
    failures = 0;
    next = Clock::now() - period;  // read at once
    const std::optional<std::uint32_t> now = ReadSerial(session);
    // Another sensor, or one whose serial ID cannot be told: not marked as the same one.
    const bool same = serial && now && *serial == *now;
    followed = {session.link().sensor.portName(), now ? SerialText(*now) : std::string()};
    recording.SetSensor(followed);
    if (!recording.MarkBack(same)) return kExitFailure;
    if (args.json) PrintEvent(same ? "back" : "other sensor back", followed);
    std::string back = "the sensor answers again on " + session.Where();
    if (!same) back += ": another sensor" + (now ? ", serial ID " + SerialText(*now) : std::string(" (no serial ID)"));
    ReportNote(back);
    if (now) serial = now;
    if (recording.active()) ReadVoltageSettings(session);
  }
  return kExitOk;
}

constexpr std::string_view kLiveOptions[] = {"--count", "--interval-ms", "--csv"};

}  // namespace

const Command kLiveCommand{
    .name = "live",
    .usage = "live [--count N] [--interval-ms MS] [--csv FILE] [--json] [--timeout-ms MS] [--port COMn]",
    .summary = "the live readings every 2 s (or every MS), N times or until Ctrl-C",
    .details =
        "JSON: one object per line, each with event, port and serial (the sensor's port and serial ID).\n"
        "A reading has event \"reading\" and level, volumeLiters, heightMm, voltageMv (as the sensor\n"
        "reports it), temperature, oscFrequency, errorCode, errorText. When the sensor stops answering\n"
        "(three readings in a row, or at once when its adapter is unplugged) a line with event \"lost\"\n"
        "follows, the loss is reported on standard\n"
        "error and every port (only --port with it) is searched until a sensor answers again; then a\n"
        "line with event \"back\" (the same serial ID) or \"other sensor back\" (another one, or one\n"
        "whose serial ID could not be read), and the readings go on. Ctrl-C ends it with exit status 0.\n"
        "--csv FILE also records every reading to FILE (created or emptied), one line each, written at\n"
        "once, so that nothing is lost when naructl is killed. Columns (the first line names them):\n"
        "time (local, ISO 8601 with offset), status, level, volume (l), height (mm), voltage (mV, as the\n"
        "window shows it), temperature (C), frequency (Hz), error code, port, serial. The status is \"ok\"\n"
        "on a reading; a lost sensor and its return are lines of their own without values: \"sensor\n"
        "lost\", then \"sensor back\" or \"other sensor back\", with the port and serial ID of the\n"
        "sensor the line is about. A file that cannot be made or written ends the command with status 1.",
    .valueOptions = kLiveOptions,
    .minPositional = 0,
    .maxPositional = 0,
    .run = RunLive,
    .portOptions = PortOptions::One,
};

}  // namespace naru::cli
