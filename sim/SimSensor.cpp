#include "sim/SimSensor.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <map>
#include <optional>
#include <thread>

#include "link/Codes.h"
#include "link/Crc8.h"
#include "link/Frame.h"
#include "sim/PtyLine.h"
#include "sim/RequestParser.h"
#include "sim/SensorModel.h"
#include "sim/SimBootloader.h"
#include "sim/StateText.h"

namespace naru::sim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kBootloaderSpeed = 115200;
constexpr auto kAnimationStep = std::chrono::milliseconds(200);
/// How long an answer may wait for room on the line before it is dropped (a client that never reads).
constexpr auto kWriteStall = std::chrono::seconds(2);

/// Line time of `bytes` bytes at `baud`, 10 bits a byte.
Clock::duration LineTime(std::size_t bytes, std::uint32_t baud) {
  if (baud == 0) return Clock::duration::zero();
  return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(
      static_cast<std::int64_t>(bytes) * 10 * 1'000'000'000LL / static_cast<std::int64_t>(baud)));
}

}  // namespace

struct SimSensor::Impl {
  explicit Impl(SimOptions opts)
      : options(std::move(opts)),
        model(FactoryRecords(options.baudRate)),
        listenSpeed(options.baudRate),
        animate(options.animate),
        adapter(options.adapter) {
    model.SetBootloaderNeedsAuthorization(options.bootloaderNeedsAuthorization);
  }

  // Configuration, fixed after construction.
  const SimOptions options;

  // Everything below the mutex is shared between the sensor's thread and the callers.
  mutable std::mutex mutex;
  mutable std::condition_variable logChanged;
  SensorModel model;
  std::deque<Fault> faults;
  std::vector<LoggedFrame> log;
  std::uint32_t listenSpeed;
  bool animate;
  bool inBootloader = false;
  bool poweredOff = false;
  Clock::time_point powerOnAt{};
  std::chrono::milliseconds powerOffFor{0};
  std::map<std::uint32_t, std::size_t> bytesReceived;  // by the line speed they came at
  AdapterOptions adapter;
  std::string slavePath;
  std::string linkPath;

  // Owned by Start/Stop; the thread only reads the descriptors.
  PtyPair pty;
  int wakeFd = -1;
  std::thread thread;
  std::atomic<bool> stopping{false};

  // Touched only by the sensor's thread.
  RequestParser parser;
  HeldBytes held;  // the adapter's buffer towards the program
  std::unique_ptr<SimBootloader> bootloader;
  // The sensor's flash, kept across bootloader sessions; thread-safe on its own.
  const std::shared_ptr<SimBootloaderState> bootState = std::make_shared<SimBootloaderState>();

  void Run();
  void OnBytes(const std::uint8_t* data, std::size_t n, std::uint32_t speed, Clock::time_point now);
  void HandleRequest(const ParsedRequest& request);
  bool TakeFault(std::uint8_t fmt, Fault& out);
  /// Puts bytes on the line at `speed`, paced when the options say so, the first starting no
  /// earlier than `notBefore` (nor than now).
  bool Send(const std::uint8_t* data, std::size_t n, std::uint32_t speed, Clock::time_point notBefore = {});
  AdapterOptions AdapterNow() const;
  /// Hands bytes to the adapter; it passes them on at once or holds them (see AdapterOptions).
  void ToAdapter(const std::uint8_t* data, std::size_t n, Clock::time_point first, Clock::duration byteTime);
  /// Passes on what the adapter holds and is due by now.
  void FlushAdapter();
  /// Writes bytes to the program, waiting for room on the line as needed.
  bool WriteAll(const std::uint8_t* data, std::size_t n);
  /// One step of writing data[sent, upTo) to the program: writes what the line takes (moving
  /// `sent` and `lastProgress` on), or waits up to 50 ms for room. false when the line is gone or
  /// has taken nothing for kWriteStall since `lastProgress`.
  bool WriteStep(const std::uint8_t* data, std::size_t& sent, std::size_t upTo, Clock::time_point& lastProgress);
  bool SleepUntil(Clock::time_point deadline);
  void EnterBootloader();
  void PowerFail();
  /// Starts again after a power failure once its time is up; the wake-up time while it is not.
  std::optional<Clock::time_point> PowerOnIfDue(Clock::time_point now);
  /// Wakes the thread (to stop, or to look at changed settings).
  void Poke() const;
  /// Clears a poke once it has been seen; a stop is kept in `stopping`.
  void DrainPoke() const;
};

void SimSensor::Impl::Run() {
  // The line's deadlines lie a byte time (under 0.1 ms at 115200 bit/s) apart; the default timer
  // slack of 50 us would add most of one to every timed wait of this thread.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  Clock::time_point lastTick = Clock::now();
  std::uint8_t buffer[4096];
  while (!stopping.load()) {
    const Clock::time_point now = Clock::now();
    std::optional<Clock::time_point> wakeAt = parser.StaleDeadline();
    bool animating = false;
    {
      std::lock_guard lock(mutex);
      animating = animate;
    }
    if (animating && (!wakeAt || lastTick + kAnimationStep < *wakeAt)) wakeAt = lastTick + kAnimationStep;
    if (const auto powerOn = PowerOnIfDue(now); powerOn && (!wakeAt || *powerOn < *wakeAt)) wakeAt = powerOn;
    if (const auto adapterDue = held.NextEvent(); adapterDue && (!wakeAt || *adapterDue < *wakeAt)) wakeAt = adapterDue;
    // To the nanosecond: the adapter model's deadlines lie a byte time (under 0.1 ms) apart.
    timespec wait{};
    if (wakeAt) {
      const auto ns =
          std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(*wakeAt - now).count());
      wait = timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    }
    pollfd fds[2] = {{pty.master, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int ready = ::ppoll(fds, 2, wakeAt ? &wait : nullptr, nullptr);
    if (stopping.load()) break;
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0 && (fds[1].revents & POLLIN) != 0) DrainPoke();
    if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
      // The speed is taken as soon as the bytes are seen, before the client can change it again.
      const std::uint32_t speed = SlaveLineSpeed(pty.master).value_or(0);
      const ssize_t got = ::read(pty.master, buffer, sizeof buffer);
      if (got > 0 && AdapterNow().echo) {
        // The adapter hears its own transmission: the request goes back ahead of any answer.
        ToAdapter(buffer, static_cast<std::size_t>(got), Clock::now(), Clock::duration::zero());
      }
      if (got > 0) OnBytes(buffer, static_cast<std::size_t>(got), speed, Clock::now());
    } else if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR)) != 0) {
      // Not expected while the slave is held open; avoid spinning if it happens anyway.
      SleepUntil(Clock::now() + std::chrono::milliseconds(20));
    }
    FlushAdapter();
    parser.DiscardStale(Clock::now());
    if (animating && Clock::now() - lastTick >= kAnimationStep) {
      const Clock::time_point tick = Clock::now();
      std::lock_guard lock(mutex);
      model.Animate(std::chrono::duration<double>(tick - lastTick).count());
      lastTick = tick;
    } else if (!animating) {
      lastTick = Clock::now();
    }
  }
}

void SimSensor::Impl::OnBytes(const std::uint8_t* data, std::size_t n, std::uint32_t speed, Clock::time_point now) {
  bool booting = false;
  std::uint32_t listen = 0;
  {
    std::lock_guard lock(mutex);
    bytesReceived[speed] += n;
    if (poweredOff) return;  // nobody there to hear them
    booting = inBootloader;
    listen = listenSpeed;
  }
  if (booting) {
    // The bootloader has no frames: every byte heard at its speed is its own.
    if (speed != kBootloaderSpeed || !bootloader) return;
    bootloader->OnBytes(data, n);
    if (bootloader->PowerLost()) return PowerFail();
    if (bootloader->WantsExit()) {
      bootloader.reset();
      parser.Clear();
      std::lock_guard lock(mutex);
      inBootloader = false;
    }
    return;
  }
  parser.Feed(data, n, speed, now);
  while (std::optional<ParsedRequest> request = parser.Next(listen)) {
    HandleRequest(*request);
    if (stopping.load()) return;
    {
      std::lock_guard lock(mutex);
      if (inBootloader) {
        parser.Clear();  // whatever followed the command belongs to nobody
        return;
      }
      listen = listenSpeed;
    }
  }
}

bool SimSensor::Impl::TakeFault(std::uint8_t fmt, Fault& out) {
  for (auto it = faults.begin(); it != faults.end(); ++it) {
    if (it->fmt >= 0 && it->fmt != fmt) continue;
    if (it->skip > 0) {
      --it->skip;
      continue;
    }
    out = *it;
    if (--it->count <= 0) faults.erase(it);
    return true;
  }
  return false;
}

void SimSensor::Impl::HandleRequest(const ParsedRequest& request) {
  const std::uint32_t heardAt = request.lineSpeed;
  if (options.paceAtLineSpeed) {
    // A real line delivers the last byte only after the whole frame's line time.
    if (!SleepUntil(request.firstByte + LineTime(request.bytes.size(), heardAt))) return;
  }
  LoggedFrame entry;
  entry.fmt = request.fmt;
  entry.bytes = request.bytes;
  entry.lineSpeed = heardAt;
  Reply reply;
  std::vector<std::uint8_t> noise;
  Clock::duration delay = options.answerDelay;
  std::uint32_t answerSpeed = 0;
  std::size_t lost = 0;
  {
    std::lock_guard lock(mutex);
    answerSpeed = listenSpeed;
    lost = static_cast<std::size_t>(std::max(0, adapter.lostAnswerBytes));
    const std::uint8_t address = request.bytes[1];
    const bool forUs = address == BROADCAST_ADDRESS || address == model.Records().params.device.address;
    Fault fault;
    const bool heard = request.checksumOk && request.atSpeed && forUs;
    const bool faulty = heard && TakeFault(request.fmt, fault);
    if (heard && !(faulty && fault.kind == FaultKind::Silence)) {
      const std::size_t n = request.bytes.size() - 4;
      const bool loseWrite = faulty && fault.kind == FaultKind::Ignore && !SensorModel::IsRead(request.fmt) &&
                             request.fmt != FMT_AUTHORIZE;
      std::optional<RecordData> before;
      if (loseWrite) before = model.Records();
      reply = model.Handle(request.fmt, request.bytes.data() + 3, n, faulty && fault.kind == FaultKind::Refuse,
                           static_cast<std::int64_t>(std::time(nullptr)));
      // Acknowledged as the sensor would, then forgotten: the memory is as it was before.
      if (before) {
        model.Records() = *before;
        reply.newLineSpeed.reset();
        reply.enterBootloader = false;
      }
      entry.authorized = reply.isWrite && reply.wasAuthorized;
    }
    std::vector<std::uint8_t>& frame = reply.frame;
    if (faulty && !frame.empty()) {
      switch (fault.kind) {
        case FaultKind::BadChecksum: frame.back() = static_cast<std::uint8_t>(frame.back() ^ 0x5A); break;
        case FaultKind::WrongFmt:
          frame[2] = static_cast<std::uint8_t>(frame[2] + 1);
          frame.back() = Crc8(frame.data(), frame.size() - 1);
          break;
        case FaultKind::Truncate:
          frame.resize(std::min(frame.size(), static_cast<std::size_t>(std::max(0, fault.truncateTo))));
          break;
        case FaultKind::Noise:
          noise = fault.noise.empty() ? std::vector<std::uint8_t>{0x00, 0x5A, 0xA5} : fault.noise;
          break;
        case FaultKind::Delay: delay += fault.delay; break;
        case FaultKind::Silence:
        case FaultKind::Refuse:
        case FaultKind::Ignore: break;
      }
    }
    entry.answered = !frame.empty();
    log.push_back(std::move(entry));
  }
  logChanged.notify_all();

  if (!reply.frame.empty() || !noise.empty()) {
    if (delay > Clock::duration::zero() && !SleepUntil(Clock::now() + delay)) return;
    noise.insert(noise.end(), reply.frame.begin(), reply.frame.end());
    // The adapter's transceiver is still turning round while the first bytes arrive.
    noise.erase(noise.begin(), noise.begin() + static_cast<std::ptrdiff_t>(std::min(lost, noise.size())));
    Send(noise.data(), noise.size(), answerSpeed);
  }
  if (reply.newLineSpeed) {
    std::lock_guard lock(mutex);
    listenSpeed = *reply.newLineSpeed;
  }
  if (reply.enterBootloader) EnterBootloader();
}

void SimSensor::Impl::EnterBootloader() {
  bootloader = std::make_unique<SimBootloader>(
      [this](const std::uint8_t* data, std::size_t n, Clock::time_point notBefore) {
        Send(data, n, kBootloaderSpeed, notBefore);
      },
      bootState, options.paceAtLineSpeed);
  parser.Clear();
  std::lock_guard lock(mutex);
  inBootloader = true;
}

void SimSensor::Impl::PowerFail() {
  bootloader.reset();
  parser.Clear();
  {
    std::lock_guard lock(mutex);
    inBootloader = false;
    poweredOff = true;
    powerOnAt = Clock::now() + powerOffFor;
  }
  logChanged.notify_all();
}

std::optional<Clock::time_point> SimSensor::Impl::PowerOnIfDue(Clock::time_point now) {
  {
    std::lock_guard lock(mutex);
    if (!poweredOff) return std::nullopt;
    if (now < powerOnAt) return powerOnAt;
    poweredOff = false;
  }
  // The application was cut short, so the sensor stays in its bootloader.
  EnterBootloader();
  logChanged.notify_all();
  return std::nullopt;
}

bool SimSensor::Impl::Send(const std::uint8_t* data, std::size_t n, std::uint32_t speed, Clock::time_point notBefore) {
  const Clock::time_point start = std::max(Clock::now(), notBefore);
  const Clock::duration byteTime = options.paceAtLineSpeed ? LineTime(1, speed) : Clock::duration::zero();
  if (!held.Empty() || AdapterNow().HoldsBytes()) {
    // Byte k has come whole off the line k + 1 byte times from now; the adapter takes it from there.
    ToAdapter(data, n, start + byteTime, byteTime);
    return true;
  }
  Clock::time_point lastProgress = start;
  std::size_t sent = 0;
  while (sent < n) {
    if (stopping.load()) return false;
    std::size_t allowed = n;
    if (byteTime > Clock::duration::zero()) {
      // No faster than the line: byte k (from 0) has arrived whole only k + 1 byte times after
      // the start of the answer.
      const auto elapsed = std::max(Clock::duration::zero(), Clock::now() - start);
      const auto due = static_cast<std::size_t>(elapsed / byteTime);
      allowed = std::min(n, due);
      if (allowed <= sent) {
        if (!SleepUntil(start + byteTime * static_cast<Clock::rep>(sent + 1))) return false;
        continue;
      }
    }
    if (!WriteStep(data, sent, allowed, lastProgress)) return false;
  }
  return true;
}

AdapterOptions SimSensor::Impl::AdapterNow() const {
  std::lock_guard lock(mutex);
  return adapter;
}

void SimSensor::Impl::ToAdapter(const std::uint8_t* data, std::size_t n, Clock::time_point first,
                                Clock::duration byteTime) {
  const AdapterOptions now = AdapterNow();
  if (held.Empty() && !now.HoldsBytes()) {
    WriteAll(data, n);
    return;
  }
  held.Push(data, n, first, byteTime, held.Empty() ? AdapterLatency(now) : Clock::duration::zero());
  FlushAdapter();
}

void SimSensor::Impl::FlushAdapter() {
  const std::vector<std::uint8_t> due = held.TakeDue(Clock::now());
  if (!due.empty()) WriteAll(due.data(), due.size());
}

bool SimSensor::Impl::WriteAll(const std::uint8_t* data, std::size_t n) {
  std::size_t sent = 0;
  Clock::time_point lastProgress = Clock::now();
  while (sent < n) {
    if (stopping.load()) return false;
    if (!WriteStep(data, sent, n, lastProgress)) return false;
  }
  return true;
}

bool SimSensor::Impl::WriteStep(const std::uint8_t* data, std::size_t& sent, std::size_t upTo,
                                Clock::time_point& lastProgress) {
  const ssize_t written = ::write(pty.master, data + sent, upTo - sent);
  if (written > 0) {
    sent += static_cast<std::size_t>(written);
    lastProgress = Clock::now();
    return true;
  }
  if (written < 0 && errno == EINTR) return true;
  if (written < 0 && errno != EAGAIN) return false;
  if (Clock::now() - lastProgress > kWriteStall) return false;
  // The line is full: wait for room, or for a poke (a stop is seen by the caller's loop).
  pollfd fds[2] = {{pty.master, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
  if (::poll(fds, 2, 50) > 0 && (fds[1].revents & POLLIN) != 0) DrainPoke();
  return true;
}

bool SimSensor::Impl::SleepUntil(Clock::time_point deadline) {
  // Waits on the stop signal, so Stop never waits for a delay to run out. What the adapter holds
  // goes on to the program meanwhile.
  while (!stopping.load()) {
    FlushAdapter();
    if (const auto adapterDue = held.NextEvent(); adapterDue && *adapterDue < deadline) {
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(*adapterDue - Clock::now()).count();
      if (ns > 0) {
        const timespec wait{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
        pollfd fd{wakeFd, POLLIN, 0};
        if (::ppoll(&fd, 1, &wait, nullptr) > 0) DrainPoke();
      }
      continue;
    }
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return true;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec wait{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    pollfd fd{wakeFd, POLLIN, 0};
    if (::ppoll(&fd, 1, &wait, nullptr) > 0) DrainPoke();
  }
  return false;
}

void SimSensor::Impl::Poke() const {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(wakeFd, &one, sizeof one);
}

void SimSensor::Impl::DrainPoke() const {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t ignored = ::read(wakeFd, &count, sizeof count);
}

SimSensor::SimSensor(SimOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

SimSensor::~SimSensor() { Stop(); }

bool SimSensor::Start(std::string* error) {
  Impl& s = *impl_;
  if (s.thread.joinable()) {
    if (error != nullptr) *error = "the simulated sensor is already running";
    return false;
  }
  if (s.options.portDir.empty() || s.options.portNumber < 1 || s.options.portNumber > 255) {
    if (error != nullptr) *error = "a port folder and a port number from 1 to 255 are needed";
    return false;
  }
  PtyPair pty;
  if (!OpenPtyPair(pty, error)) return false;
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    if (error != nullptr) *error = "eventfd failed";
    ClosePtyPair(pty);
    return false;
  }
  const std::string link = s.options.portDir + "/COM" + std::to_string(s.options.portNumber);
  if (!PublishLink(link, pty.slavePath, error)) {
    ::close(wake);
    ClosePtyPair(pty);
    return false;
  }
  {
    std::lock_guard lock(s.mutex);
    s.slavePath = pty.slavePath;
    s.linkPath = link;
  }
  s.pty = pty;
  s.wakeFd = wake;
  s.parser.Clear();
  s.stopping.store(false);
  s.thread = std::thread([&s] { s.Run(); });
  return true;
}

void SimSensor::Stop() {
  Impl& s = *impl_;
  if (!s.thread.joinable()) return;
  s.stopping.store(true);
  s.Poke();
  s.thread.join();
  std::string link;
  std::string slave;
  {
    std::lock_guard lock(s.mutex);
    link = s.linkPath;
    slave = s.slavePath;
  }
  UnpublishLink(link, slave);
  ::close(s.wakeFd);
  s.wakeFd = -1;
  ClosePtyPair(s.pty);
  s.bootloader.reset();
  s.held.Clear();
  std::lock_guard lock(s.mutex);
  s.inBootloader = false;
  s.poweredOff = false;
}

RecordData SimSensor::DefaultRecords() { return FactoryRecords(19200); }

RecordData SimSensor::Records() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->model.Records();
}

void SimSensor::EditRecords(const std::function<void(RecordData&)>& edit) {
  std::lock_guard lock(impl_->mutex);
  edit(impl_->model.Records());
}

void SimSensor::InjectFault(const Fault& fault) {
  if (fault.count <= 0) return;
  std::lock_guard lock(impl_->mutex);
  impl_->faults.push_back(fault);
}

void SimSensor::ClearFaults() {
  std::lock_guard lock(impl_->mutex);
  impl_->faults.clear();
}

std::vector<LoggedFrame> SimSensor::FrameLog() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}

void SimSensor::ClearLog() {
  std::lock_guard lock(impl_->mutex);
  impl_->log.clear();
  impl_->bytesReceived.clear();
}

bool SimSensor::WaitForFrames(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->logChanged.wait_for(lock, timeout, [&] { return impl_->log.size() >= count; });
}

std::string SimSensor::DevicePath() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->slavePath;
}

std::string SimSensor::LinkPath() const {
  return impl_->options.portDir + "/COM" + std::to_string(impl_->options.portNumber);
}

std::uint32_t SimSensor::LineSpeed() const noexcept {
  std::lock_guard lock(impl_->mutex);
  return impl_->listenSpeed;
}

void SimSensor::SetLineSpeed(std::uint32_t baud) {
  std::lock_guard lock(impl_->mutex);
  impl_->listenSpeed = baud;
  impl_->model.Records().params.device.sensorBaudRate = baud;
}

void SimSensor::SetAdapter(const AdapterOptions& adapter) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->adapter = adapter;
  }
  if (impl_->thread.joinable()) impl_->Poke();
}

AdapterOptions SimSensor::Adapter() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->adapter;
}

void SimSensor::SetAnimate(bool on) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->animate = on;
  }
  if (impl_->thread.joinable()) impl_->Poke();  // so that the thread takes up the new timing at once
}

void SimSensor::PourTo(double fuel, double seconds) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->model.PourTo(fuel, seconds);
    impl_->animate = true;
  }
  if (impl_->thread.joinable()) impl_->Poke();
}

SimBootloaderState& SimSensor::Bootloader() { return *impl_->bootState; }

void SimSensor::InjectPowerLoss(int afterWrites, std::chrono::milliseconds offFor) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->powerOffFor = offFor;
  }
  impl_->bootState->ArmPowerLoss(afterWrites);
}

void SimSensor::RestorePower() {
  std::unique_lock lock(impl_->mutex);
  if (!impl_->poweredOff || !impl_->thread.joinable()) return;
  impl_->powerOnAt = Clock::now();
  impl_->Poke();
  impl_->logChanged.wait_for(lock, std::chrono::seconds(5), [&] { return !impl_->poweredOff; });
}

bool SimSensor::PoweredOff() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->poweredOff;
}

bool SimSensor::WaitForPowerLoss(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->logChanged.wait_for(lock, timeout, [&] { return impl_->poweredOff; });
}

std::size_t SimSensor::BytesReceivedAt(std::uint32_t speed) const {
  std::lock_guard lock(impl_->mutex);
  const auto it = impl_->bytesReceived.find(speed);
  return it == impl_->bytesReceived.end() ? 0 : it->second;
}

bool SimSensor::InBootloader() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->inBootloader;
}

std::string SimSensor::DumpState() const {
  std::lock_guard lock(impl_->mutex);
  return StateToText(impl_->model.Records());
}

bool SimSensor::LoadState(const std::string& text, std::string* error) {
  std::lock_guard lock(impl_->mutex);
  return StateFromText(text, impl_->model.Records(), error);
}

}  // namespace naru::sim
