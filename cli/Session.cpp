#include "cli/Session.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <utility>

#include "cli/Interrupt.h"
#include "cli/Output.h"
#include "link/Codes.h"
#include "link/Operations.h"
#include "link/PortNames.h"
#include "link/PortProblems.h"

namespace naru::cli {

namespace {

/// Receives the notifications of one operation on the operation's thread and wakes the command
/// waiting for its end through a pipe, which the wait for Ctrl-C can watch as well.
class OperationWaiter final : public IOperationReceiver {
 public:
  OperationWaiter() {
    if (::pipe2(pipe_, O_CLOEXEC) != 0) pipe_[0] = pipe_[1] = -1;
  }
  ~OperationWaiter() override {
    for (const int fd : pipe_)
      if (fd >= 0) ::close(fd);
  }
  OperationWaiter(const OperationWaiter&) = delete;
  OperationWaiter& operator=(const OperationWaiter&) = delete;

  void OnSensorOperation(std::uint8_t /*op*/, std::uint8_t phase) override {
    if (phase == PHASE_STARTED) return;
    final_.store(phase);
    if (pipe_[1] >= 0) {
      const char byte = 1;
      [[maybe_unused]] const ssize_t n = ::write(pipe_[1], &byte, 1);
    }
  }
  /// PHASE_DONE or PHASE_FAILED once the operation has ended; kRunning before.
  [[nodiscard]] std::uint8_t Final() const { return final_.load(); }
  [[nodiscard]] int WakeFd() const noexcept { return pipe_[0]; }

  static constexpr std::uint8_t kRunning = 0xFF;

 private:
  int pipe_[2] = {-1, -1};
  std::atomic<std::uint8_t> final_{kRunning};
};

}  // namespace

int Session::Connect() {
  if (port_ == 0 && args_.ManyPorts()) {
    Fail("this command works with one sensor at a time; --ports and --all-ports are not for it");
    return kExitUsage;
  }
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(args_.timeoutMs);
  bool firstPass = true;
  problems_.clear();  // then those of the last pass that walked every port
  for (;;) {
    PortProblems pass;
    bool cutShort = false;
    const auto stop = [&] {
      cutShort = interrupt::Requested() || (!firstPass && Clock::now() >= deadline);
      return cutShort;
    };
    const bool found = (port_ == 0 ? link_.sensor.ScanPorts(stop, &pass)
                                   : link_.sensor.ScanPorts(std::span(&port_, 1), stop, &pass)) != 0;
    if (!cutShort) problems_ = std::move(pass);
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
  Fail("no sensor answered on " + Searched() + " within " + std::to_string(args_.timeoutMs) +
       " ms (ports are looked up in NARU_PORT_DIR when it is set)");
  // The ports that the user can make usable, with the fix, as the window shows them.
  for (const PortProblem& problem : problems_) Fail(PortProblemAdvice(problem));
  return kExitNoSensor;
}

int Session::Reconnect() {
  link_.sensor.ClosePort();
  for (;;) {
    if (link_.sensor.ScanPorts([] { return interrupt::Requested(); })) {
      const std::uint8_t type = link_.sensor.discoveredType();
      link_.records.Edit([type](RecordData& d) { d.sensorType = type; });
      return kExitOk;
    }
    if (interrupt::Requested()) return kExitInterrupted;
    if (interrupt::WaitFor(std::chrono::milliseconds(SensorLink::kRescanDelayMs))) return kExitInterrupted;
  }
}

int Session::RunOperation(std::uint8_t op) {
  auto waiter = std::make_shared<OperationWaiter>();
  link_.StartOperation(waiter, op);
  while (waiter->Final() == OperationWaiter::kRunning) {
    // Without the wake pipe (it could not be made) the end is looked for every 50 ms.
    const auto slice = waiter->WakeFd() >= 0 ? std::chrono::milliseconds(3'600'000) : std::chrono::milliseconds(50);
    if (interrupt::WaitFor(slice, waiter->WakeFd())) {
      // One port of many: the link closes its port when the session ends, so the operation's
      // remaining steps fail at once and the other ports finish what they are doing.
      if (port_ != 0) return kExitInterrupted;
      AbandonOnInterrupt(op);
    }
  }
  if (waiter->Final() == PHASE_DONE) return kExitOk;
  const std::string name = op < kOperationCount ? std::string(OperationTable[op].name) : "operation";
  Fail(name + " failed: the sensor on " + Where() + " did not answer properly");
  return kExitFailure;
}

void Session::Fail(std::string_view message) const {
  if (sink_) sink_(message);
  else ReportError(message);
}

std::string Session::Searched() const { return port_ == 0 ? std::string("COM1..COM255") : PortName(port_); }

void Session::AbandonOnInterrupt(std::uint8_t op) const {
  // The operation thread may be in the middle of an exchange and would go on with up to three
  // attempts per step; nothing of it is worth waiting for, so the process ends here and the
  // system closes the port. A write may have been cut between two of its groups: each group is
  // taken whole or not at all, so the sensor holds the new ones written so far and old ones after.
  const bool writes = op < kOperationCount && OperationTable[op].direction == DIR_WRITE;
  ReportError(writes ? "interrupted during " + std::string(OperationTable[op].name) + " on " + Where() +
                           ": the settings written before the interruption are new, the others as they were; "
                           "load them (naructl get) to see which"
                     : std::string("interrupted"));
  std::_Exit(kExitInterrupted);
}

std::string Session::Where() const {
  return link_.sensor.portName() + " at " + std::to_string(link_.sensor.baudRate()) + " bit/s";
}

}  // namespace naru::cli
