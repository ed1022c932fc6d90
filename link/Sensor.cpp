/*
 * Drives request and answer exchanges with the sensor over one serial port. lock_ serializes
 * opens, closes and exchanges. infoMutex_ guards the device path, node, interrupt, port name and
 * baud rate. The records' guard covers copies to and from the record image. open_ and gone_ are
 * atomics read without lock_, so waiting exchanges fail fast after a close or an unplug. ReadData
 * and Write each purge the port, set timeouts, send a frame with KEVO_Request and find its answer
 * with KEVO_Reponse, and mark the port gone when the device hung up.
 */
#include "link/Sensor.h"

#include <cstdio>
#include <cstring>

#include "link/AnswerSearch.h"
#include "link/Codes.h"
#include "link/Frame.h"
#include "link/PortList.h"
#include "link/PortNames.h"
#include "link/Trace.h"

namespace naru {

int CSensor::OpenPort(const std::string& name, OpenError* why) {
  std::lock_guard guard(lock_);
  // open_ is cleared first so that exchanges already queued see a closed port. gone_ is reset so
  // that a removal of the previous device does not carry over.
  open_.store(false, std::memory_order_release);
  {
    std::lock_guard info(infoMutex_);
    devicePath_.clear();
    deviceNode_.clear();
    gone_.store(false, std::memory_order_release);
  }
  const int ok = port_.Open(name);
  if (why != nullptr) *why = port_.lastOpenError();
  // Only a successful open gets a device path. The resolved node lets MarkPortGoneIfOn match a
  // removal named in either form.
  const std::optional<std::string> path = ok ? PortDevicePath(name) : std::nullopt;
  const std::string node = path ? ResolvedDevice(*path) : std::string();
  // A removal of this device told between the open and here leaves the port gone.
  std::lock_guard info(infoMutex_);
  devicePath_ = path.value_or(std::string());
  deviceNode_ = node;
  interrupt_ = port_.Interrupt();
  // When gone_ was set meanwhile, the interrupt is fired and open_ stays false, so the return
  // value can be 1 while IsOpen is false.
  if (interrupt_ && gone_.load(std::memory_order_acquire)) interrupt_->Fire();
  open_.store(ok != 0 && !gone_.load(std::memory_order_acquire), std::memory_order_release);
  return ok;
}

// An attached device has no path or node, so MarkPortGoneIfOn never matches it.
int CSensor::OpenPort(std::unique_ptr<SerialDevice> device) {
  std::lock_guard guard(lock_);
  open_.store(false, std::memory_order_release);
  {
    std::lock_guard info(infoMutex_);
    devicePath_.clear();
    deviceNode_.clear();
    gone_.store(false, std::memory_order_release);
  }
  port_.Attach(std::move(device));
  {
    std::lock_guard info(infoMutex_);
    interrupt_ = port_.Interrupt();
  }
  open_.store(port_.IsOpen(), std::memory_order_release);
  return port_.IsOpen() ? 1 : 0;
}

void CSensor::ClosePort() {
  // Cleared before the lock is taken: exchanges queued behind the lock then fail at once instead
  // of keeping the (unfair) lock busy while the close waits.
  open_.store(false, std::memory_order_release);
  std::lock_guard guard(lock_);
  port_.Close();
  std::lock_guard info(infoMutex_);
  // The interrupt is dropped under infoMutex_, the mutex MarkPortGoneIfOn holds while it fires it,
  // so the two do not overlap.
  interrupt_.reset();
}

// Touches only atomics and takes no lock, so callers already holding infoMutex_ or lock_ can use
// it.
void CSensor::MarkPortGone() noexcept {
  gone_.store(true, std::memory_order_release);
  open_.store(false, std::memory_order_release);
}

bool CSensor::MarkPortGoneIfOn(const std::string& device) {
  std::lock_guard info(infoMutex_);
  // A device matches either the path opened or its resolved node, e.g. a link in NARU_PORT_DIR or
  // the /dev entry it points to. An empty device never matches.
  if (device.empty() || (device != devicePath_ && device != deviceNode_)) return false;
  MarkPortGone();
  // An exchange waiting on the device ends now, not when its time runs out.
  if (interrupt_) interrupt_->Fire();
  return true;
}

std::string CSensor::deviceNode() const {
  std::lock_guard info(infoMutex_);
  return IsOpen() ? deviceNode_ : std::string();
}

void CSensor::NoteHangUp() {
  // Acts only when the port reports its device gone and the device is not already marked, so a
  // hang-up is traced once per open.
  if (!port_.Gone() || gone_.load(std::memory_order_acquire)) return;
  NARU_TRACE("The device of " + portName() + " hung up \r\n");
  MarkPortGone();
}

int CSensor::KEVO_Request(std::uint8_t address, std::uint8_t fmt, const std::uint8_t* payload, std::uint16_t length) {
  if (!port_.IsOpen()) {
    NARU_TRACE("COM Port is not OPEN \r\n");
    return 0;
  }
  // length is promoted to int, so a payload too large for the buffer is refused before any frame
  // is built.
  if (length + kFrameOverhead > kBufferSize) return 0;
  std::size_t size = 0;
  {
    // The payload usually lies in the records, which the window thread may be editing.
    std::lock_guard guard(records_.Guard());
    size = BuildRequest(requestBuffer_, address, fmt, payload, length);
  }
  // The sent size is kept so that the answer search can recognise the line's echo of this request.
  sentSize_ = size;
  const int ok = port_.Write(requestBuffer_, 0, static_cast<std::uint16_t>(size));
  if (!ok) NARU_TRACE("Error: KEVO_Request - Send data to COM\r\n");
  return ok;
}

int CSensor::KEVO_Reponse(std::uint8_t fmt, std::uint8_t* destination, std::uint16_t length) {
  if (!port_.IsOpen()) {
    NARU_TRACE("COM Port is not OPEN \r\n");
    return 0;
  }
  if (length + kFrameOverhead > kBufferSize) return 0;
  // The answer is looked for in what arrives: behind the line's echo of the request, behind
  // noise, or without its start byte (see AnswerSearch).
  const std::span<const std::uint8_t> request(requestBuffer_, sentSize_);
  const LineEcho echo = port_.echo();
  AnswerSearch search;
  // ReadUntil asks for the whole frame; the callback turns each search of the bytes so far into
  // found, begun and bytes-still-needed progress.
  const std::size_t got =
      port_.ReadUntil(receiveBuffer_, sizeof receiveBuffer_, static_cast<std::uint16_t>(length + kFrameOverhead),
                      [&](std::span<const std::uint8_t> received) {
                        search = FindAnswer(received, request, length, fmt, echo, false);
                        return CSerialPort::ReceiveProgress{search.result == AnswerSearch::Result::Found,
                                                            search.answerBegun, search.need};
                      });
  const std::span<const std::uint8_t> received(receiveBuffer_, got);
  // When the step-by-step search did not find the answer, one final search with its last argument
  // true runs over everything received.
  if (search.result != AnswerSearch::Result::Found) search = FindAnswer(received, request, length, fmt, echo, true);
  switch (search.result) {
    case AnswerSearch::Result::Found: break;
    case AnswerSearch::Result::BadChecksum: NARU_TRACE("KEVO_Reponse: invalid checksum \r\n"); return 0;
    case AnswerSearch::Result::WrongFmt: NARU_TRACE("Invalid fmt response\r\n"); return 0;
    case AnswerSearch::Result::NeedMore:
    case AnswerSearch::Result::NoAnswer: NARU_TRACE("ERROR: Read data timeout \r\n"); return 0;
  }
  port_.NoteEcho(EchoLearned(search.echoed, received, request));
  const std::size_t frameSize = length + kFrameOverhead;
  // When the start byte was missing from the line, it is written back so that responseBuffer_
  // holds a whole frame.
  if (search.startRestored) {
    responseBuffer_[0] = FRAME_START;
    std::memcpy(responseBuffer_ + 1, receiveBuffer_ + search.begin, frameSize - 1);
  } else {
    std::memcpy(responseBuffer_, receiveBuffer_ + search.begin, frameSize);
  }
  if (length > 0 && destination != nullptr) {
    std::lock_guard guard(records_.Guard());
    // The payload starts 3 bytes into the frame. The copy is made under the records' guard because
    // the destination usually lies in the records.
    std::memcpy(destination, responseBuffer_ + 3, length);
    return 1;
  }
  // With no destination, a 1-byte answer is judged as a write status; other lengths just report
  // success.
  if (destination == nullptr && length == 1) return WriteAccepted(responseBuffer_[3]) ? 1 : 0;
  return 1;
}

bool CSensor::OpenOrTrace() const {
  if (IsOpen()) return true;
  NARU_TRACE("COM Port is not OPEN \r\n");
  return false;
}

int CSensor::ReadData(std::uint8_t fmt, std::uint8_t* destination, std::uint16_t length) {
  if (!OpenOrTrace()) return 0;
  std::lock_guard guard(lock_);
  // The first check avoids waiting on lock_ for a port that is already closed.
  if (!OpenOrTrace()) return 0;  // closed while this exchange waited for the line
  const unsigned tid = trace::ThreadId();
  NARU_TRACEF("Thread %#04x - ReadData fmt = %#02x ... \r\n", tid, fmt);
  port_.PurgeRx();
  port_.PurgeTx();
  if (!port_.SetTimeouts(limits_.readTransaction)) {
    NARU_TRACE("Config timeout error \r\n");
    return 0;
  }
  if (!KEVO_Request(BROADCAST_ADDRESS, fmt, nullptr, 0)) {
    NoteHangUp();
    return 0;
  }
  const int ok = KEVO_Reponse(fmt, destination, length);
  if (!ok) NoteHangUp();
  if (ok) NARU_TRACEF("Thread %#04x - ReadData DONE fmt = %#02x ... \r\n", tid, fmt);
  else NARU_TRACEF("Thread %#04x - ReadData Error fmt = %#02x ... \r\n", tid, fmt);
  return ok;
}

int CSensor::WriteData(std::uint8_t fmt, const std::uint8_t* payload, std::uint16_t length) {
  return Write(fmt, payload, length) == WriteAnswer::Accepted ? 1 : 0;
}

WriteAnswer CSensor::Write(std::uint8_t fmt, const std::uint8_t* payload, std::uint16_t length, std::uint8_t* status) {
  if (!OpenOrTrace()) return WriteAnswer::NoAnswer;
  std::lock_guard guard(lock_);
  if (!OpenOrTrace()) return WriteAnswer::NoAnswer;  // closed while this exchange waited for the line
  const unsigned tid = trace::ThreadId();
  NARU_TRACEF("Thread %#04x - WriteData fmt = %#02x ... \r\n", tid, fmt);
  if (!port_.SetTimeouts(limits_.writeTransaction)) {
    NARU_TRACE("Config timeout error \r\n");
    return WriteAnswer::NoAnswer;
  }
  port_.PurgeRx();
  port_.PurgeTx();
  if (!KEVO_Request(BROADCAST_ADDRESS, fmt, payload, length)) {
    NARU_TRACE("Error: Request data \r\n");
    NoteHangUp();
    return WriteAnswer::NoAnswer;
  }
  // The answer's status byte goes to local storage: the records hold no place for it.
  std::uint8_t answered = 0;
  if (!KEVO_Reponse(fmt, &answered, 1)) {
    NARU_TRACEF("Thread %#04x - WriteData Error fmt = %#02x ... \r\n", tid, fmt);
    NoteHangUp();
    return WriteAnswer::NoAnswer;
  }
  // status gets the raw byte even when the sensor refused the write.
  if (status != nullptr) *status = answered;
  // A refusal is an answer from a live device, so NoteHangUp is not called.
  if (!WriteAccepted(answered)) {
    NARU_TRACEF("Thread %#04x - WriteData refused, status = %d \r\n", tid, answered);
    NARU_TRACEF("Thread %#04x - WriteData Error fmt = %#02x ... \r\n", tid, fmt);
    return WriteAnswer::Refused;
  }
  NARU_TRACEF("Thread %#04x - WriteData DONE fmt = %#02x ... \r\n", tid, fmt);
  return WriteAnswer::Accepted;
}

int CSensor::WaitAck(int timeoutMs) {
  // Limits under 10 ms fail at once, without reading the line.
  if (timeoutMs < 10) {
    NARU_TRACE("WAIT ACK timeout \r\n");
    return 0;
  }
  return WaitAck(AcknowledgementWithin(static_cast<std::uint32_t>(timeoutMs)));
}

int CSensor::WaitAck(const TimeLimits& limits) {
  std::lock_guard guard(lock_);
  if (!port_.SetTimeouts(limits)) {
    NARU_TRACE("Config timeout error \r\n");
    return 0;
  }
  std::uint8_t reply = 0;
  if (!ReceiveAcknowledgement(reply)) {
    NARU_TRACE("Read timeout error \r\n");
    bootUnanswered_ = true;
    NoteHangUp();
    return 0;
  }
  // Only ACK gives 1; a NACK or any other reply gives 0.
  return reply == ACK_BYTE ? 1 : 0;
}

bool CSensor::ReceiveAcknowledgement(std::uint8_t& reply) {
  // The last request sent is passed along so that its echo is not taken for the reply byte.
  const std::span<const std::uint8_t> sent(requestBuffer_, sentSize_);
  const LineEcho echo = port_.echo();
  AcknowledgementSearch search;
  const std::size_t got =
      port_.ReadUntil(receiveBuffer_, sizeof receiveBuffer_, 1, [&](std::span<const std::uint8_t> received) {
        search = FindAcknowledgement(received, sent, ACK_BYTE, NACK_BYTE, echo, false);
        return CSerialPort::ReceiveProgress{search.found, search.answerBegun, search.need};
      });
  const std::span<const std::uint8_t> received(receiveBuffer_, got);
  if (!search.found) search = FindAcknowledgement(received, sent, ACK_BYTE, NACK_BYTE, echo, true);
  if (!search.found) return false;
  port_.NoteEcho(EchoLearned(search.echoed, received, sent));
  reply = search.reply;
  return true;
}

void CSensor::SetTimeLimits(const SensorTimeLimits& limits) {
  std::lock_guard guard(lock_);
  // Set under lock_, so an exchange in progress keeps the limits it started with, and the next
  // exchange uses these.
  limits_ = limits;
}

std::string CSensor::portName() const {
  std::lock_guard guard(infoMutex_);
  return portName_;
}

std::uint32_t CSensor::baudRate() const {
  std::lock_guard guard(infoMutex_);
  return baudRate_;
}

std::uint8_t CSensor::discoveredType() const {
  std::lock_guard guard(records_.Guard());
  return discoveredType_;
}

void CSensor::SetFound(const std::string& name, std::uint32_t baud) {
  std::lock_guard guard(infoMutex_);
  portName_ = name;
  baudRate_ = baud;
}

}  // namespace naru
