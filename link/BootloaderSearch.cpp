// CSensor::FindBootloader: finds a sensor that an interrupted firmware update left in its
// bootloader, without disturbing a sensor that runs its application.
//
// The probe is Get ID (0x02 0xFD). A bootloader answers it with an acknowledgement (and its ID)
// or, if it does not know the command, with a refusal; either way nothing in its memory changes.
// Sent repeatedly to a bootloader that still waits in the middle of an interrupted command, the
// pairs can never complete a page list, an address or a data block with a valid checksum
// (0xFF ^ 0x02 ^ 0xFD ^ 0x02 ^ 0xFD is 0xFF, never 0x02), so they are refused and the bootloader
// is back at a command. (Get, 0x00 0xFF, would not do: after an Erase command 0x00 0xFF 0x00
// asks for page 0xFF to be erased.)
#include <cstdio>
#include <string>
#include <vector>

#include "link/Codes.h"
#include "link/PortNames.h"
#include "link/Sensor.h"
#include "link/Trace.h"

namespace naru {
namespace {

/// Enough to bring a bootloader that waits for the rest of an address back to a command.
constexpr int kProbeAttempts = 3;
/// A bootloader that knows Get ID goes on with a few bytes; they are read and dropped.
constexpr int kProbeTailBytes = 64;

}  // namespace

bool CSensor::AnswersApplication() {
  // The discovery's read at its speeds and in its order. 115200 bit/s comes last, so a sensor at
  // any other speed has answered before anything reaches it at the bootloader's speed.
  for (const std::uint32_t speed : kBaudRates) {
    char mode[32];
    std::snprintf(mode, sizeof mode, "%u,n,8,1", speed);
    {
      std::lock_guard guard(lock_);
      if (!port_.SetSettings(mode)) continue;
    }
    std::uint8_t type = 0;
    if (ReadData(FMT_GET_SENSOR_TYPE, &type, 1)) return true;
  }
  return false;
}

int CSensor::ProbeBootloader() {
  std::lock_guard guard(lock_);
  if (!port_.SetSettings(BOOTLOADER_LINE_SETTINGS)) return 0;
  for (int attempt = 0; attempt < kProbeAttempts; ++attempt) {
    if (!SendCmd(BOOT_CMD_GET_ID)) return 0;
    if (!port_.SetTimeouts(limits_.bootloaderProbe)) return 0;
    std::uint8_t reply = 0;
    if (!ReceiveAcknowledgement(reply)) continue;
    (void)port_.SetTimeouts(limits_.bootloaderProbeTail);
    for (int i = 0; i < kProbeTailBytes && port_.Read(responseBuffer_, 0, 1); ++i) {
    }
    (void)port_.SetTimeouts(limits_.bootloaderLine);
    return 1;
  }
  return 0;
}

int CSensor::FindBootloader(const std::string& port, const std::function<bool()>& stopRequested) {
  std::vector<std::string> names;
  if (!port.empty()) {
    names.push_back(port);
  } else {
    for (int n = kFirstPort; n <= kLastPort; ++n) names.push_back(PortName(n));
  }
  for (const std::string& name : names) {
    if (stopRequested && stopRequested()) break;
    if (!OpenPort(name)) continue;
    bool ready = false;
    {
      std::lock_guard guard(lock_);
      ready = port_.SetTimeouts(limits_.scan) != 0;
    }
    if (ready && AnswersApplication()) {
      NARU_TRACE(name + " answers as a running sensor; it is left alone \r\n");
      ready = false;
    }
    if (ready && !(stopRequested && stopRequested()) && ProbeBootloader()) {
      SetFound(name, 115200);
      NARU_TRACE("A sensor waits in its bootloader on " + name + " \r\n");
      return 1;
    }
    ClosePort();
  }
  return 0;
}

}  // namespace naru
