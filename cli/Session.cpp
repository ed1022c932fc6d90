#include "cli/Session.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "cli/Interrupt.h"
#include "cli/Output.h"
#include "cli/Progress.h"
#include "cli/platform/WakePipe.h"
#include "link/Codes.h"
#include "link/Operations.h"
#include "link/PortNames.h"
#include "link/PortProblems.h"
#include "settings/ProfileGroups.h"

namespace naru::cli {

namespace {

using Clock = std::chrono::steady_clock;

/// Receives the notifications of one operation on the operation's thread and wakes the command
/// waiting for its end through a wake pipe, which the wait for an interrupt can watch as well.
class OperationWaiter final : public IOperationReceiver {
 public:
  /// `port` names the sensor in the progress of a write ("COM3"); empty: no progress.
  explicit OperationWaiter(std::string port = {}) : port_(std::move(port)) { (void)platform::OpenWakePipe(pipe_); }
  ~OperationWaiter() override { platform::CloseWakePipe(pipe_); }
  OperationWaiter(const OperationWaiter&) = delete;
  OperationWaiter& operator=(const OperationWaiter&) = delete;

  void OnSensorOperation(std::uint8_t /*op*/, std::uint8_t phase) override {
    if (phase == PHASE_STARTED) return;
    final_.store(phase);
    platform::Poke(pipe_.poke);
  }
  void OnWriteStep(std::uint8_t /*op*/, std::uint8_t fmt, std::size_t index, std::size_t count) override {
    if (!port_.empty())
      progress::Say(port_ + ": writing group " + std::to_string(index + 1) + " of " + std::to_string(count) + " (" +
                    settings::GroupName(fmt) + ")");
  }
  void OnWriteOutcome(const WriteOutcome& outcome) override {
    std::lock_guard lock(mutex_);
    outcome_ = outcome;
  }
  /// PHASE_DONE or PHASE_FAILED once the operation has ended; kRunning before.
  [[nodiscard]] std::uint8_t Final() const { return final_.load(); }
  [[nodiscard]] int WakeFd() const noexcept { return pipe_.wait; }
  /// The account of a writing operation that has ended.
  [[nodiscard]] WriteOutcome Outcome() const {
    std::lock_guard lock(mutex_);
    return outcome_;
  }
  /// The wait for the end in one slice: long with the wake pipe, 50 ms without (it could not be
  /// made: the end is then looked for that often).
  [[nodiscard]] std::chrono::milliseconds Slice() const {
    return pipe_.wait >= 0 ? std::chrono::milliseconds(3'600'000) : std::chrono::milliseconds(50);
  }

  static constexpr std::uint8_t kRunning = 0xFF;

 private:
  const std::string port_;
  platform::WakePipe pipe_;
  std::atomic<std::uint8_t> final_{kRunning};
  mutable std::mutex mutex_;
  WriteOutcome outcome_;
};

/// Waits until the wake pipe's end `fd` is ready or `duration` has passed, interrupts or not.
void WaitReadable(int fd, std::chrono::milliseconds duration) { (void)platform::WaitReady({fd}, duration); }

std::string OperationName(std::uint8_t op) {
  return op < kOperationCount ? std::string(OperationTable[op].name) : std::string("operation");
}

}  // namespace

bool Session::CutShort() const {
  if (resolveUntil_) return interrupt::Insisted() || Clock::now() >= *resolveUntil_;
  return interrupt::Requested();
}

bool Session::WaitUnlessCut(std::chrono::milliseconds duration, int alsoWakeFd) const {
  if (!resolveUntil_) return interrupt::WaitFor(duration, alsoWakeFd);
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*resolveUntil_ - Clock::now());
  if (left.count() <= 0 || interrupt::WaitForInsisted(std::min(duration, left), alsoWakeFd)) return true;
  return CutShort();
}

void Session::StartResolving(std::chrono::milliseconds within) { resolveUntil_ = Clock::now() + within; }

bool Session::Resolving() const { return resolveUntil_.has_value() && !CutShort(); }

int Session::Connect() {
  if (port_ == 0 && args_.ManyPorts()) {
    Fail("this command works with one sensor at a time; --ports and --all-ports are not for it");
    return kExitUsage;
  }
  if (const std::string removal = Removal(); !removal.empty()) {
    // The device went away with its adapter: a search would wait its whole time for nothing.
    Fail(removal);
    return kExitFailure;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(args_.timeoutMs);
  bool firstPass = true;
  problems_.clear();  // then those of the last pass that walked every port
  for (;;) {
    PortProblems pass;
    bool cutShort = false;
    const auto stop = [&] {
      cutShort = CutShort() || (!firstPass && Clock::now() >= deadline);
      return cutShort;
    };
    const bool found = (port_ == 0 ? link_.sensor.ScanPorts(stop, &pass)
                                   : link_.sensor.ScanPorts(std::span(&port_, 1), stop, &pass)) != 0;
    if (!cutShort) problems_ = std::move(pass);
    if (found) {
      // An adapter that holds received bytes for 16 ms slows every step: said once, with the fix.
      if (const auto slow = SlowAdapterNoticeOnce(link_.sensor.portName())) ReportNote(*slow);
      // As the program does once the sensor answered: its type is known from the scan.
      const std::uint8_t type = link_.sensor.discoveredType();
      link_.records.Edit([type](RecordData& d) { d.sensorType = type; });
      foundOnce_ = true;
      return kExitOk;
    }
    firstPass = false;
    if (CutShort()) return kExitInterrupted;
    if (const auto why = NothingToWaitFor(); !cutShort && why) {
      Fail(*why);
      return kExitNoSensor;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    if (WaitUnlessCut(std::min(left, std::chrono::milliseconds(SensorLink::kRescanDelayMs)))) return kExitInterrupted;
  }
  if (resolveUntil_) return kExitNoSensor;  // the read back says why it could not be made
  Fail("no sensor answered on " + Searched() + " within " + std::to_string(args_.timeoutMs) +
       " ms (ports are looked up in NARU_PORT_DIR when it is set)");
  // The ports that the user can make usable, with the fix, as the window shows them.
  for (const PortProblem& problem : problems_) Fail(PortProblemAdvice(problem));
  return kExitNoSensor;
}

int Session::Reconnect() {
  link_.sensor.ClosePort();
  for (;;) {
    const auto stop = [] { return interrupt::Requested(); };
    if (port_ == 0 ? link_.sensor.ScanPorts(stop) : link_.sensor.ScanPorts(std::span(&port_, 1), stop)) {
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
    if (WaitUnlessCut(waiter->Slice(), waiter->WakeFd())) {
      // The operation thread goes on with its exchange; the link closes the port when the
      // session ends, and its remaining steps then fail at once.
      if (resolveUntil_) Fail(OperationName(op) + " on " + Where() + " was cut short");
      else if (sink_) Fail("interrupted during " + OperationName(op) + " on " + Where());
      return kExitInterrupted;
    }
  }
  if (waiter->Final() == PHASE_DONE) return kExitOk;
  const std::string removal = Removal();
  Fail(OperationName(op) +
       " failed: " + (removal.empty() ? "the sensor on " + Where() + " did not answer properly" : removal));
  return kExitFailure;
}

int Session::RunWrite(std::uint8_t op, WriteOutcome& outcome) {
  auto waiter = std::make_shared<OperationWaiter>(progress::Shown() ? link_.sensor.portName() : std::string());
  if (interrupt::Requested()) link_.RequestStop();
  link_.StartOperation(waiter, op);
  while (waiter->Final() == OperationWaiter::kRunning) {
    if (link_.StopRequested()) {
      // Asked to stop: the write ends after the exchange in progress, and its account is
      // waited for whatever comes, since it is what the sensor now holds.
      WaitReadable(waiter->WakeFd(), waiter->Slice());
    } else if (interrupt::WaitFor(waiter->Slice(), waiter->WakeFd())) {
      link_.RequestStop();
    }
  }
  outcome = waiter->Outcome();
  if (waiter->Final() == PHASE_DONE) return kExitOk;
  return outcome.stopped ? kExitInterrupted : kExitFailure;
}

void Session::DeviceRemoved(const std::string& device) {
  // Noted before the port is marked gone: marking it ends a waiting exchange at once, and that
  // exchange's failure must already find the removal to name it.
  std::string before;
  {
    std::lock_guard lock(removalMutex_);
    before = std::exchange(removed_, device);
  }
  if (link_.sensor.MarkPortGoneIfOn(device)) return;
  std::lock_guard lock(removalMutex_);
  if (removed_ == device) removed_ = before;  // another device: nothing of this session's
}

void Session::DeviceAdded(const std::string& device) {
  std::lock_guard lock(removalMutex_);
  if (device == removed_) removed_.clear();
}

std::string Session::Removal() const {
  std::lock_guard lock(removalMutex_);
  if (removed_.empty()) return {};
  return "the device of " + (port_ != 0 ? PortName(port_) : link_.sensor.portName()) + " (" + removed_ +
         ") was removed";
}

void Session::Fail(std::string_view message) const {
  if (!failures_.empty()) failures_ += "; ";
  failures_ += message;
  if (sink_) sink_(message);
  else ReportError(message);
}

std::optional<std::string> Session::NothingToWaitFor() {
  // Once a sensor answered here, a search looks for it again (after a change of line speed, for
  // one) and waits for it as long as it may take.
  if (port_ == 0 || !args_.ManyPorts() || foundOnce_ || resolveUntil_) return std::nullopt;
  const std::string name = PortName(port_);
  switch (link_.sensor.port().lastOpenError()) {
    case OpenError::NotFound:
      return "no sensor on " + name +
             ": the port's device does not exist (ports are looked up in NARU_PORT_DIR when it is set)";
    case OpenError::None: return "no sensor answered on " + name + " at any line speed";
    default: return std::nullopt;  // held by another program, for one: it may let go
  }
}

std::string Session::Searched() const { return port_ == 0 ? std::string("COM1..COM255") : PortName(port_); }

std::string Session::Where() const {
  return link_.sensor.portName() + " at " + std::to_string(link_.sensor.baudRate()) + " bit/s";
}

}  // namespace naru::cli
