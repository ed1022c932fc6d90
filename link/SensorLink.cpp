#include "link/SensorLink.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "link/Codes.h"
#include "link/FmtTable.h"
#include "link/PortList.h"
#include "link/PortNames.h"
#include "link/Trace.h"

namespace naru {

SensorLink::~SensorLink() {
  StopInitThread();
  // Operations still running fail their remaining steps at once on a closed port.
  sensor.ClosePort();
  WaitForOperations();
}

int SensorLink::Protocol_Request_Data(std::uint8_t fmt, std::uint8_t direction) {
  if (direction == DIR_WRITE) {
    const WriteAnswer answer = Protocol_Request_Write(fmt);
    return answer == WriteAnswer::Accepted || answer == WriteAnswer::Skipped ? 1 : 0;
  }
  NARU_TRACE("Request data instant is started ... \r\n");
  if (direction != DIR_READ) return 1;
  const FmtEntry* row = FindFmt(fmt, DIR_READ);
  if (row == nullptr) {
    NARU_TRACE("Protocol_Request_Data: Fmt is not found\r\n");
    return 0;
  }
  return sensor.ReadData(fmt, records.FieldPointer(row->offset), row->length);
}

WriteAnswer SensorLink::Protocol_Request_Write(std::uint8_t fmt, std::uint8_t* status) {
  NARU_TRACE("Request data instant is started ... \r\n");
  if (fmt == FMT_SET_BAUD_RATE) {
    // Firmware 1.0.x cannot change its line speed; the step counts as done.
    const FirmwareVersion version = records.Edit([](RecordData& d) { return d.params.fwVersion; });
    if (version.major == 1 && version.minor == 0) return WriteAnswer::Skipped;
  }
  if (const FmtEntry* row = FindFmt(fmt, DIR_WRITE))
    return sensor.Write(fmt, records.FieldPointer(row->offset), row->length, status);
  if (fmt == FMT_SET_CLOCK) {
    const auto now = static_cast<std::uint32_t>(std::time(nullptr));
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(now), static_cast<std::uint8_t>(now >> 8),
                                   static_cast<std::uint8_t>(now >> 16), static_cast<std::uint8_t>(now >> 24)};
    return sensor.Write(FMT_SET_CLOCK, bytes, 4, status);
  }
  if (fmt == FMT_SET_EMPTY || fmt == FMT_SET_FULL || fmt == FMT_FACTORY_RESET)
    return sensor.Write(fmt, nullptr, 0, status);
  NARU_TRACE("Protocol_Request_Data: Fmt is not found\r\n");
  return WriteAnswer::NoAnswer;
}

void SensorLink::Notify(const ReceiverHandle& window, std::uint8_t op, std::uint8_t phase) {
  if (window) window->OnSensorOperation(op, phase);
}

int SensorLink::Protocol_FmtHelper(std::unique_ptr<OperationRequest> request) {
  const ReceiverHandle window = std::move(request->window);
  const std::uint8_t op = request->op;
  NARU_TRACE("Protocol_FmtHelper thread is running ... \r\n");
  Notify(window, op, PHASE_STARTED);
  request.reset();
  if (op >= kOperationCount) return 0;

  const OperationDesc& desc = OperationTable[op];
  const bool writes = desc.direction == DIR_WRITE;
  WriteOutcome outcome = UnsentOutcome(op);
  std::vector<bool> skipped(outcome.groups.size(), false);
  std::size_t group = 0;  // the next group of `outcome` to be sent
  // The last answer to an authorization: a refusal there is why the group after it was not sent.
  WriteAnswer authorization = WriteAnswer::Accepted;
  std::uint8_t authorizationStatus = 0;

  const auto finish = [&](std::uint8_t phase) {
    if (writes) {
      for (std::size_t i = skipped.size(); i-- > 0;)
        if (skipped[i]) outcome.groups.erase(outcome.groups.begin() + static_cast<std::ptrdiff_t>(i));
      if (window) window->OnWriteOutcome(outcome);
    }
    Notify(window, op, phase);
    return phase == PHASE_DONE ? 1 : 0;
  };
  const auto stopHere = [&] {
    if (!writes || !stopWrites_.load()) return false;
    NARU_TRACE("Protocol_FmtHelper: stopped on request\r\n");
    outcome.stopped = true;
    return true;
  };

  for (std::uint8_t i = 0; i < desc.count; ++i) {
    if (stopHere()) return finish(PHASE_FAILED);
    const std::uint8_t fmt = desc.fmts[i];
    const bool isGroup = writes && fmt != FMT_AUTHORIZE && group < outcome.groups.size();
    if (isGroup && window) window->OnWriteStep(op, fmt, group, outcome.groups.size());
    int failures = 0;
    for (;;) {
      int ok = 0;
      if (writes) {
        std::uint8_t status = 0;
        const WriteAnswer answer = Protocol_Request_Write(fmt, &status);
        if (isGroup) {
          GroupOutcome& sent = outcome.groups[group];
          sent.Answered(answer, status);
          // Refused after a refused authorization: the password, not the value, was the reason.
          if (answer == WriteAnswer::Refused && authorization == WriteAnswer::Refused) sent.authorizationRefused = true;
          if (answer == WriteAnswer::Skipped) skipped[group] = true;
        } else if (fmt == FMT_AUTHORIZE) {
          authorization = answer;
          authorizationStatus = status;
        }
        ok = answer == WriteAnswer::Accepted || answer == WriteAnswer::Skipped;
      } else {
        ok = Protocol_Request_Data(fmt, desc.direction);
      }
      if (!ok) NARU_TRACE("Protocol_FmtHelper thread is failured...\r\n");
      // A device that hung up will not answer again: InitThread need not wait for more refreshes.
      if (!ok && sensor.PortGone()) WakeInitThread();
      if (fmt == FMT_GET_WORKING_PARAMETERS) {
        // A failed refresh is not retried and the operation still ends "done"; the count of
        // failures in a row is how InitThread tells a sensor that stopped answering. One ended
        // by its device going away (a removal ends the wait at once) is no such failure: that
        // sensor is lost through the gone port instead.
        lastRefreshFresh_.store(ok);
        if (ok) failedRefreshes_.store(0);
        else if (!sensor.PortGone()) failedRefreshes_.fetch_add(1);
        break;
      }
      if (ok) break;
      ++failures;
      NARU_TRACEF("Protocol_FmtHelper fmt:%d is failured %d\r\n", fmt, failures);
      if (failures >= 3) {
        if (fmt == FMT_AUTHORIZE && authorization == WriteAnswer::Refused && group < outcome.groups.size()) {
          // The sensor would not authorize (a wrong password): the group was never sent.
          GroupOutcome& next = outcome.groups[group];
          next.state = GroupState::Refused;
          next.status = authorizationStatus;
          next.authorizationRefused = true;
        }
        return finish(PHASE_FAILED);
      }
      if (stopHere()) return finish(PHASE_FAILED);
      NARU_TRACE("Goto cmd\r\n");
      // The sensor takes a write only right after an authorization.
      if (writes) {
        const WriteAnswer answer = Protocol_Request_Write(FMT_AUTHORIZE, &authorizationStatus);
        authorization = answer;
      }
    }
    if (isGroup) ++group;
  }
  return finish(PHASE_DONE);
}

void SensorLink::StartOperation(ReceiverHandle window, std::uint8_t op) {
  auto request = std::make_unique<OperationRequest>(OperationRequest{std::move(window), op});
  {
    std::lock_guard lock(threadsMutex_);
    ++running_;
  }
  std::thread([this, request = std::move(request)]() mutable {
    Protocol_FmtHelper(std::move(request));
    std::lock_guard lock(threadsMutex_);
    --running_;
    threadsDone_.notify_all();
  }).detach();
}

void SensorLink::WaitForOperations() {
  std::unique_lock lock(threadsMutex_);
  threadsDone_.wait(lock, [this] { return running_ == 0; });
}

int SensorLink::RunningOperations() const {
  std::lock_guard lock(threadsMutex_);
  return running_;
}

void SensorLink::SetClock(std::shared_ptr<Clock> clock) {
  std::lock_guard lock(initMutex_);
  clock_ = clock ? std::move(clock) : SystemClock();
}

bool SensorLink::SleepUnlessStopped(int ms, const std::atomic<bool>& stop) {
  std::unique_lock lock(initMutex_);
  const std::shared_ptr<Clock> clock = clock_;
  return clock->WaitFor(lock, initWake_, std::chrono::milliseconds(ms), [&stop] { return stop.load(); });
}

bool SensorLink::SleepUnless(int ms, const std::atomic<bool>& stop, const std::function<bool()>& wake) {
  std::unique_lock lock(initMutex_);
  const std::shared_ptr<Clock> clock = clock_;
  clock->WaitFor(lock, initWake_, std::chrono::milliseconds(ms), [&] { return stop.load() || wake(); });
  return !stop.load();
}

void SensorLink::WakeInitThread() {
  // Whatever the sleeper's condition reads was changed before this; taking the mutex orders the
  // change before the sleeper's next look, so the wake-up is never lost.
  { std::lock_guard lock(initMutex_); }
  initWake_.notify_all();
}

void SensorLink::OnSerialEvent(const SerialEvent& event) { OnSerialEvents(std::vector<SerialEvent>{event}); }

void SensorLink::OnSerialEvents(const std::vector<SerialEvent>& events) {
  bool news = false;
  for (const SerialEvent& event : events) {
    if (event.kind != SerialEvent::Kind::Removed || !sensor.MarkPortGoneIfOn(event.device)) continue;
    NARU_TRACE("The device of " + sensor.portName() + " (" + event.device + ") was removed \r\n");
    news = true;
  }
  {
    std::lock_guard lock(initMutex_);
    for (const SerialEvent& event : events) {
      if (event.kind != SerialEvent::Kind::Added) continue;
      added_.push_back(event);
      addedNews_.store(true);
      news = true;
    }
  }
  if (news) WakeInitThread();
}

void SensorLink::RememberFoundAdapter() {
  std::optional<PortInfo> port = DescribePort(sensor.portName());
  std::lock_guard lock(initMutex_);
  foundAdapter_ = port ? std::move(port->info) : SerialDeviceInfo{};
  lostAdapter_.reset();
  added_.clear();
  addedNews_.store(false);
}

std::vector<int> SensorLink::PortsToScanFirst() {
  std::optional<SerialDeviceInfo> lost;
  std::vector<SerialEvent> added;
  bool lookForLost = false;
  {
    std::lock_guard lock(initMutex_);
    lost = lostAdapter_;
    added.swap(added_);
    addedNews_.store(false);
    lookForLost = lost && (lostRecently_ || !added.empty());
    lostRecently_ = false;
  }
  // The same adapter: by its serial number where it has one (it may come back in another USB
  // socket), else by the socket it was in.
  const auto isLost = [&lost](const std::string& serial, const std::string& byPath) {
    if (!lost) return false;
    if (!lost->serial.empty()) return serial == lost->serial;
    return !lost->byPath.empty() && byPath == lost->byPath;
  };
  std::vector<int> same, other;
  const auto add = [](std::vector<int>& ports, int n) {
    if (std::find(ports.begin(), ports.end(), n) == ports.end()) ports.push_back(n);
  };
  for (const SerialEvent& event : added)
    if (const std::optional<int> n = PortOfDevice(event.device))
      add(isLost(event.serial, event.byPath) ? same : other, *n);
  if (lookForLost)
    for (const PortInfo& port : ListPorts())
      if (isLost(port.info.serial, port.info.byPath)) add(same, port.number);
  for (const int n : other) add(same, n);
  if (!same.empty()) {
    std::string names;
    for (const int n : same) names += (names.empty() ? "" : ", ") + PortName(n);
    NARU_TRACE("Ports scanned first: " + names + " \r\n");
  }
  return same;
}

bool SensorLink::Discover(const ReceiverHandle& window, const std::atomic<bool>& stop, PortProblems& told) {
  // A pass over every port waits out each silent one; an adapter plugged in meanwhile cuts it
  // short, so that the new port is scanned at once rather than after the pass.
  const auto stopRequested = [&stop] { return stop.load(); };
  const auto stopOrAdded = [this, &stop] { return stop.load() || addedNews_.load(); };
  while (!stop.load()) {
    PortProblems problems;
    // An adapter just plugged in, or the one the sensor was lost on under its new name, first.
    const std::vector<int> first = PortsToScanFirst();
    std::uint32_t speedFirst = 0;
    {
      std::lock_guard lock(initMutex_);
      speedFirst = lostSpeed_;
    }
    int found = first.empty() ? 0 : sensor.ScanPorts(first, stopRequested, nullptr, speedFirst);
    if (!found && !stop.load()) found = sensor.ScanPorts(stopOrAdded, &problems);
    if (stop.load()) return false;  // a cut-short pass says nothing about the ports it skipped
    if (!found && addedNews_.load()) continue;
    if (found) problems.clear();  // the sensor answered: nothing is left to fix
    if (problems != told) {
      told = problems;
      if (window) window->OnPortProblems(told);
    }
    if (found) break;
    NARU_TRACE("No sensor is available \r\n");
    // An adapter plugged in during the pause is scanned at once.
    if (!SleepUnless(kRescanDelayMs, stop, [this] { return addedNews_.load(); })) return false;
  }
  if (stop.load()) return false;
  NARU_TRACE("Sensor is available \r\n");
  RememberFoundAdapter();
  if (window) window->OnLinkState(LinkState::Found, sensor.portName());
  return true;
}

bool SensorLink::RefreshUntilLost(const ReceiverHandle& window, const std::atomic<bool>& stop) {
  failedRefreshes_.store(0);
  while (bootloaderEntered.load() == 0 && !stop.load()) {
    NARU_TRACE("INIT Thread: Reading the working parameters ... \r\n");
    StartOperation(window, OP_LOAD_WORKING_PARAMETERS);
    // A device that hung up or was removed ends the pause: it is lost without more refreshes.
    if (!SleepUnless(kRefreshPeriodMs, stop, [this] { return sensor.PortGone(); })) return false;
    if (sensor.PortGone() && bootloaderEntered.load() == 0) return true;
    // A refresh still running after a whole period has not failed yet; the count only moves
    // when one ends, so a slow line is never taken for a lost sensor.
    if (failedRefreshes_.load() >= kLostAfterFailedRefreshes && bootloaderEntered.load() == 0) return true;
  }
  return false;
}

void SensorLink::InitThread(const ReceiverHandle& window, const std::atomic<bool>& stop) {
  if (window) window->OnLinkState(LinkState::Searching, std::string());
  PortProblems told;  // what the window was last told, so that it hears each change once
  while (Discover(window, stop, told)) {
    const std::uint8_t type = sensor.discoveredType();
    records.Edit([type](RecordData& d) { d.sensorType = type; });
    StartOperation(window, OP_INIT_DATA);
    if (!RefreshUntilLost(window, stop)) return;
    const std::string port = sensor.portName();
    {
      // Remembered, so that the adapter is looked for first when it comes back under a new name.
      std::lock_guard lock(initMutex_);
      if (!foundAdapter_.serial.empty() || !foundAdapter_.byPath.empty()) lostAdapter_ = foundAdapter_;
      lostSpeed_ = sensor.baudRate();
      lostRecently_ = true;
    }
    if (sensor.PortGone()) {
      // The device is gone, so nothing can reach it any more: the window hears it at once, and
      // the close then waits for an exchange still on the line, if any, to give up.
      NARU_TRACE("The device of " + port + " is gone: searching again \r\n");
      if (window) window->OnLinkState(LinkState::Lost, port);
      sensor.ClosePort();
      continue;
    }
    // The sensor stopped answering: the port is closed (a vanished adapter must not be written to
    // again) and the ports are scanned as at start-up, where it may come back on another one.
    NARU_TRACE("The sensor on " + port + " does not answer: searching again \r\n");
    sensor.ClosePort();
    if (window) window->OnLinkState(LinkState::Lost, port);
  }
}

void SensorLink::StartInitThread(ReceiverHandle window) {
  StopInitThread();
  // A new run (after a firmware update) refreshes the live readings again.
  bootloaderEntered.store(0);
  initStop_.store(false);
  initThread_ = std::thread([this, window = std::move(window)] { InitThread(window, initStop_); });
}

void SensorLink::StopInitThread() {
  {
    std::lock_guard lock(initMutex_);
    initStop_.store(true);
  }
  initWake_.notify_all();
  if (initThread_.joinable()) initThread_.join();
}

}  // namespace naru
