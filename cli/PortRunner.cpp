#include "cli/PortRunner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "cli/Interrupt.h"
#include "cli/Output.h"
#include "cli/PortRemovals.h"
#include "cli/Progress.h"
#include "link/Codes.h"
#include "link/PortList.h"
#include "link/PortNames.h"
#include "link/PortProblems.h"

namespace naru::cli {

namespace {

/// How often the serial ID is asked for before the work runs without it, as an operation tries
/// each of its steps.
constexpr int kSerialAttempts = 3;

/// The serial ID as 8 hexadecimal digits; empty when the sensor does not give it.
std::string ReadSerial(Session& session) {
  for (int attempt = 0; attempt < kSerialAttempts && !interrupt::Requested(); ++attempt) {
    if (!session.link().Protocol_Request_Data(FMT_GET_SERIAL_ID, DIR_READ)) continue;
    char text[16];
    std::snprintf(text, sizeof text, "%08X", session.link().records.Snapshot().params.device.serialId);
    return text;
  }
  return {};
}

/// The sensor's line: port, serial, result and error, then the command's own keys (a key written
/// here already is dropped from them). The same keys on one sensor and on many.
JsonObject SensorLine(const std::string& port, const SensorResult& result, int code, const std::string& errors) {
  JsonObject line;
  line.Add("port", port)
      .Add("serial", result.serial)
      .Add("result", result.result.empty() ? ResultName(code) : std::string_view(result.result))
      .Add("error", errors);
  return line.AddAll(result.json);
}

int RunOnOneSensor(const CommandArgs& args, const SensorWork& work) {
  Session session(args);
  if (const int rc = session.Connect(); rc != kExitOk) return rc;
  SensorResult result;
  result.serial = ReadSerial(session);
  progress::Say(session.link().sensor.portName() + (result.serial.empty() ? "" : " (" + result.serial + ")") +
                ": sensor found");
  const int rc = work(session, result);
  if (args.json) {
    // One line for the sensor whatever its result, as on many sensors.
    PrintLine(SensorLine(session.link().sensor.portName(), result, rc, session.Failures()).str());
    return rc;
  }
  if (rc != kExitOk && !result.printAlways) return rc;
  for (const std::string& line : result.text) PrintLine(line);
  return rc;
}

/// What a run on many ports knows of each port while it runs, for the progress on a terminal.
class BatchProgress {
 public:
  explicit BatchProgress(const std::vector<int>& ports) : ports_(ports), states_(ports.size()) {}

  void Found(std::size_t i, const std::string& serial) {
    std::lock_guard lock(mutex_);
    states_[i].found = true;
    states_[i].serial = serial;
  }
  void Ended(std::size_t i, std::string_view result, bool found) {
    std::lock_guard lock(mutex_);
    states_[i].ended = true;
    ++ended_;
    if (found)
      progress::Say(Name(i) + ": " + std::string(result) + " (" + std::to_string(ended_) + " of " +
                    std::to_string(ports_.size()) + " ports done)");
    changed_.notify_all();
  }
  /// Until every port has ended: every few seconds without an end, names the ports the run is
  /// still waiting for.
  void Watch() {
    if (!progress::Shown()) return;
    std::unique_lock lock(mutex_);
    while (ended_ < ports_.size()) {
      const std::size_t before = ended_;
      if (changed_.wait_for(lock, std::chrono::seconds(2), [&] { return ended_ != before; })) continue;
      std::string waiting;
      std::size_t searching = 0;
      for (std::size_t i = 0; i < ports_.size(); ++i) {
        if (states_[i].ended) continue;
        if (!states_[i].found) {
          ++searching;
          continue;
        }
        waiting += (waiting.empty() ? "" : ", ") + Name(i);
      }
      std::string text = "waiting for ";
      if (!waiting.empty()) text += waiting;
      if (searching != 0)
        text += std::string(waiting.empty() ? "" : "; ") + "still looking on " + std::to_string(searching) + " port" +
                (searching == 1 ? "" : "s");
      progress::Say(text);
    }
  }

 private:
  struct State {
    bool found = false;
    bool ended = false;
    std::string serial;
  };
  /// "COM3 (5E000003)"; with the mutex held.
  std::string Name(std::size_t i) const {
    return PortName(ports_[i]) + (states_[i].serial.empty() ? "" : " (" + states_[i].serial + ")");
  }

  const std::vector<int>& ports_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<State> states_;
  std::size_t ended_ = 0;
};

/// How one port of many ended.
struct PortOutcome {
  int code = kExitOk;
  bool hasLine = false;  ///< false for a port of --all-ports where no sensor answered
  bool found = false;    ///< a sensor answered on the port
};

PortOutcome ServePort(const CommandArgs& args, int port, const SensorWork& work, PerSensorFileClaims* claims,
                      BatchProgress& progress, std::size_t index, PortRemovals& removals) {
  // However the port ends, the others stop waiting for its file.
  struct EndOfPort {
    PerSensorFileClaims* claims;
    ~EndOfPort() {
      if (claims != nullptr) claims->Ended();
    }
  } endOfPort{claims};
  std::string errors;
  Session session(args, port, [&errors](std::string_view message) {
    if (!errors.empty()) errors += "; ";
    errors += message;
  });
  // A port whose adapter is pulled ends at once, lost, rather than by its failed exchanges.
  const PortRemovals::Following following(removals, session);
  SensorResult result;
  int code = session.Connect();
  const bool found = code == kExitOk;
  if (found) {
    result.serial = ReadSerial(session);
    progress.Found(index, result.serial);
    code = work(session, result);
  }
  progress.Ended(index, result.result.empty() ? ResultName(code) : std::string_view(result.result), found);
  if (!found && args.allPorts) {
    // A present port without a sensor is no result; one the user can make usable is named.
    for (const PortProblem& problem : session.portProblems()) ReportNote(PortProblemAdvice(problem));
    return {code, false, false};
  }
  PrintLine(SensorLine(PortName(port), result, code, errors).str());
  return {code, true, found};
}

int RunOnManyPorts(const CommandArgs& args, const SensorWork& work, PerSensorFileClaims* claims) {
  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  const std::vector<int> ports = args.allPorts ? PresentPorts() : args.ports;
  std::vector<PortOutcome> outcomes(ports.size());
  if (claims != nullptr) claims->Expect(ports.size());
  BatchProgress progress(ports);
  PortRemovals removals;  // before the threads that follow it, and gone after them
  std::vector<std::thread> threads;
  threads.reserve(ports.size());
  for (std::size_t i = 0; i < ports.size(); ++i) {
    try {
      threads.emplace_back([&, i] { outcomes[i] = ServePort(args, ports[i], work, claims, progress, i, removals); });
    } catch (const std::system_error& error) {
      if (claims != nullptr) claims->Ended();
      // Out of threads: the port is reported as failed; those already started run on.
      PrintLine(JsonObject()
                    .Add("port", PortName(ports[i]))
                    .Add("serial", "")
                    .Add("result", ResultName(kExitFailure))
                    .Add("error", std::string("could not start a thread for the port: ") + error.what())
                    .str());
      outcomes[i] = {kExitFailure, true, false};
      progress.Ended(i, ResultName(kExitFailure), false);
    }
  }
  progress.Watch();
  for (std::thread& thread : threads) thread.join();

  // The sensors' codes: a port of a range where no sensor answered is "no-sensor", no failure.
  std::vector<int> codes;
  std::size_t noSensor = 0;
  // An interrupt that came after a sensor's run had decided its result (a closed output seen at
  // its last line) still ends the batch as interrupted.
  bool interrupted = interrupt::Requested();
  for (const PortOutcome& outcome : outcomes) {
    interrupted = interrupted || outcome.code == kExitInterrupted;
    if (outcome.found) codes.push_back(outcome.code);
    else if (outcome.hasLine && outcome.code == kExitNoSensor) ++noSensor;
    else if (outcome.hasLine) codes.push_back(outcome.code);  // a port whose thread could not start
  }
  const auto ok = static_cast<std::size_t>(std::count(codes.begin(), codes.end(), kExitOk));
  const int exitCode = CombinedExitCode(codes, interrupted);
  const auto wallMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
  PrintLine(JsonObject()
                .AddBool("summary", true)
                .Add("ports", ports.size())
                .Add("sensors", codes.size())
                .Add("noSensor", noSensor)
                .Add("ok", ok)
                .Add("failed", codes.size() - ok)
                .AddBool("interrupted", interrupted)
                .Add("wallMs", static_cast<std::uint64_t>(wallMs))
                .Add("exitCode", static_cast<std::uint64_t>(exitCode))
                .str());
  if (exitCode == kExitNoSensor && codes.empty())
    ReportError("no sensor answered on any of the " + std::to_string(ports.size()) + " ports within " +
                std::to_string(args.timeoutMs) + " ms (ports are looked up in NARU_PORT_DIR when it is set)");
  return exitCode;
}

}  // namespace

int RunOnSensors(const CommandArgs& args, const SensorWork& work, PerSensorFileClaims* claims) {
  return args.ManyPorts() ? RunOnManyPorts(args, work, claims) : RunOnOneSensor(args, work);
}

int ChooseTheOnlySensor(const CommandArgs& args, int& chosen, bool takesManyPorts) {
  chosen = 0;
  if (args.port != 0 || args.ManyPorts() || HasFlag(args, "--first")) return kExitOk;
  const std::vector<int> ports = PresentPorts();
  struct Answer {
    bool found = false;
    std::string serial;
  };
  std::vector<Answer> answers(ports.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    try {
      threads.emplace_back([&, i] {
        CommandArgs once = args;  // one pass over the line speeds, no waiting for a sensor
        once.timeoutMs = 0;
        Session session(once, ports[i], [](std::string_view) {});
        if (session.Connect() != kExitOk) return;
        answers[i].found = true;
        answers[i].serial = ReadSerial(session);
      });
    } catch (const std::system_error&) {
      // Out of threads: the port is looked at here, after the others have started.
      CommandArgs once = args;
      once.timeoutMs = 0;
      Session session(once, ports[i], [](std::string_view) {});
      answers[i].found = session.Connect() == kExitOk;
      if (answers[i].found) answers[i].serial = ReadSerial(session);
    }
  }
  for (std::thread& thread : threads) thread.join();
  if (interrupt::Requested()) return kExitInterrupted;
  std::string found;
  int count = 0;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (!answers[i].found) continue;
    ++count;
    chosen = ports[i];
    found += (found.empty() ? "" : ", ") + PortName(ports[i]) +
             (answers[i].serial.empty() ? "" : " (serial ID " + answers[i].serial + ")");
  }
  if (count <= 1) return kExitOk;
  chosen = 0;
  ReportError(std::to_string(count) + " sensors answered: " + found +
              "; nothing was written. Name the sensor with --port COMn" +
              std::string(takesManyPorts ? " (or several with --ports)" : "") +
              ", or add --first to write to the first one that answers");
  return kExitUsage;
}

int CombinedExitCode(std::span<const int> sensorCodes, bool interrupted) {
  if (interrupted) return kExitInterrupted;
  if (sensorCodes.empty()) return kExitNoSensor;
  return *std::max_element(sensorCodes.begin(), sensorCodes.end());
}

std::string_view ResultName(int exitCode) noexcept {
  switch (exitCode) {
    case kExitOk: return "ok";
    case kExitUsage: return "usage";
    case kExitNoSensor: return "no-sensor";
    case kExitMismatch: return "mismatch";
    case kExitPassword: return "password";
    case kExitPartlyWritten: return "partly written";
    case kExitInterrupted: return "interrupted";
    default: return "failed";
  }
}

}  // namespace naru::cli
