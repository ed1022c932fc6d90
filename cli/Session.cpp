#include "cli/Session.h"

#include <chrono>
#include <memory>

#include "cli/Interrupt.h"
#include "cli/Output.h"
#include "link/Operations.h"

namespace naru::cli {

namespace {

/// Keeps the last phase an operation reported; called on the thread that runs the operation.
class PhaseRecorder final : public IOperationReceiver {
 public:
  void OnSensorOperation(std::uint8_t /*op*/, std::uint8_t phase) override { last = phase; }
  std::uint8_t last = 0xFF;
};

}  // namespace

int Session::Connect() {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(args_.timeoutMs);
  bool firstPass = true;
  for (;;) {
    const bool found = link_.sensor.ScanPorts([&] {
      return interrupt::Requested() || (!firstPass && Clock::now() >= deadline);
    }) != 0;
    if (found) {
      // As the program does once the sensor answered: its type is known from the scan.
      const std::uint8_t type = link_.sensor.discoveredType();
      link_.records.Edit([type](RecordData& d) { d.sensorType = type; });
      return kExitOk;
    }
    firstPass = false;
    if (interrupt::Requested()) return kExitInterrupted;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    if (interrupt::WaitFor(std::min(left, std::chrono::milliseconds(SensorLink::kRescanDelayMs))))
      return kExitInterrupted;
  }
  ReportError("no sensor answered on COM1..COM255 within " + std::to_string(args_.timeoutMs) +
              " ms (ports are looked up in NARU_PORT_DIR when it is set)");
  return kExitNoSensor;
}

int Session::RunOperation(std::uint8_t op) {
  auto recorder = std::make_shared<PhaseRecorder>();
  auto request = std::make_unique<OperationRequest>(OperationRequest{recorder, op});
  const int result = link_.Protocol_FmtHelper(std::move(request));
  if (recorder->last == PHASE_DONE && result == 1) return kExitOk;
  if (interrupt::Requested()) return kExitInterrupted;
  const std::string name = op < kOperationCount ? std::string(OperationTable[op].name) : "operation";
  ReportError(name + " failed: the sensor on " + Where() + " did not answer properly");
  return kExitFailure;
}

std::string Session::Where() const {
  return link_.sensor.portName() + " at " + std::to_string(link_.sensor.baudRate()) + " bit/s";
}

}  // namespace naru::cli
