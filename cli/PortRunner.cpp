#include "cli/PortRunner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

#include "cli/Interrupt.h"
#include "cli/Output.h"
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

int RunOnOneSensor(const CommandArgs& args, const SensorWork& work) {
  Session session(args);
  if (const int rc = session.Connect(); rc != kExitOk) return rc;
  SensorResult result;
  const int rc = work(session, result);
  if (rc != kExitOk && !result.printAlways) return rc;
  if (args.json) {
    PrintLine(result.json.str());
    for (const std::string& line : result.jsonLines) PrintLine(line);
  } else {
    for (const std::string& line : result.text) PrintLine(line);
  }
  return rc;
}

/// How one port of many ended.
struct PortOutcome {
  int code = kExitOk;
  bool hasLine = false;  ///< false for a port of --all-ports where no sensor answered
};

PortOutcome ServePort(const CommandArgs& args, int port, const SensorWork& work, PerSensorFileClaims* claims) {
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
  SensorResult result;
  int code = session.Connect();
  const bool found = code == kExitOk;
  if (found) {
    result.serial = ReadSerial(session);
    code = work(session, result);
  }
  if (!found && args.allPorts) {
    // A present port without a sensor is no result; one the user can make usable is named.
    for (const PortProblem& problem : session.portProblems()) ReportNote(PortProblemAdvice(problem));
    return {code, false};
  }
  JsonObject line;
  line.Add("port", PortName(port))
      .Add("serial", result.serial)
      .Add("result", result.result.empty() ? ResultName(code) : std::string_view(result.result))
      .Add("error", errors);
  PrintLine(line.AddAll(result.json).str());
  return {code, true};
}

int RunOnManyPorts(const CommandArgs& args, const SensorWork& work, PerSensorFileClaims* claims) {
  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  const std::vector<int> ports = args.allPorts ? PresentPorts() : args.ports;
  std::vector<PortOutcome> outcomes(ports.size());
  if (claims != nullptr) claims->Expect(ports.size());
  std::vector<std::thread> threads;
  threads.reserve(ports.size());
  for (std::size_t i = 0; i < ports.size(); ++i) {
    try {
      threads.emplace_back([&, i] { outcomes[i] = ServePort(args, ports[i], work, claims); });
    } catch (const std::system_error& error) {
      if (claims != nullptr) claims->Ended();
      // Out of threads: the port is reported as failed; those already started run on.
      PrintLine(JsonObject()
                    .Add("port", PortName(ports[i]))
                    .Add("serial", "")
                    .Add("result", ResultName(kExitFailure))
                    .Add("error", std::string("could not start a thread for the port: ") + error.what())
                    .str());
      outcomes[i] = {kExitFailure, true};
    }
  }
  for (std::thread& thread : threads) thread.join();

  std::vector<int> codes;  // of the sensors that have a line
  bool interrupted = false;
  for (const PortOutcome& outcome : outcomes) {
    interrupted = interrupted || outcome.code == kExitInterrupted;
    if (outcome.hasLine) codes.push_back(outcome.code);
  }
  const auto ok = static_cast<std::size_t>(std::count(codes.begin(), codes.end(), kExitOk));
  const int exitCode = CombinedExitCode(codes, interrupted);
  const auto wallMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
  PrintLine(JsonObject()
                .AddBool("summary", true)
                .Add("ports", ports.size())
                .Add("sensors", codes.size())
                .Add("ok", ok)
                .Add("failed", codes.size() - ok)
                .AddBool("interrupted", interrupted)
                .Add("wallMs", static_cast<std::uint64_t>(wallMs))
                .Add("exitCode", static_cast<std::uint64_t>(exitCode))
                .str());
  if (exitCode == kExitNoSensor && codes.empty())
    ReportError("no sensor answered on any of the " + std::to_string(ports.size()) + " ports present within " +
                std::to_string(args.timeoutMs) + " ms (ports are looked up in NARU_PORT_DIR when it is set)");
  return exitCode;
}

}  // namespace

int RunOnSensors(const CommandArgs& args, const SensorWork& work, PerSensorFileClaims* claims) {
  return args.ManyPorts() ? RunOnManyPorts(args, work, claims) : RunOnOneSensor(args, work);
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
