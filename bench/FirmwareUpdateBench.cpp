// One firmware update of a 56 KiB image through the simulated sensor, which paces every byte at
// 115200 bit/s as a real line would. Prints the wall time over the line's own time and the share
// of the time spent decrypting lines, once with each line decrypted once per run and once with
// every reading decrypting anew. Then the recovery of a sensor left in its bootloader with the
// same image, and the time a stop request takes to end a run whose sensor has gone silent.
//
// Usage: naru-bench-firmware [KIB [unpaced]]   (image size in KiB, default 56)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "firmware/core/FirmwarePacker.h"
#include "firmware/core/LineCodec.h"
#include "firmware/core/UpgradeWorker.h"
#include "link/SensorLink.h"
#include "sim/SimSensor.h"
#include "tests/support/FirmwareTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint32_t kLineSpeed = 115200;

/// Intel HEX of `image` at 0x08002800 in 16-byte records, with type 04 records where needed.
std::string IntelHex(const std::vector<std::uint8_t>& image) {
  std::string hex;
  std::uint32_t upper = 0xFFFFFFFF;
  for (std::size_t offset = 0; offset < image.size(); offset += 16) {
    const std::uint32_t address = 0x08002800 + static_cast<std::uint32_t>(offset);
    if ((address >> 16) != upper) {
      upper = address >> 16;
      hex += naru::test::ExtendedAddressLine(address) + "\n";
    }
    const std::size_t n = std::min<std::size_t>(16, image.size() - offset);
    const auto from = image.begin() + static_cast<std::ptrdiff_t>(offset);
    hex += naru::test::HexLine(0, static_cast<std::uint16_t>(address), {from, from + static_cast<std::ptrdiff_t>(n)}) +
           "\n";
  }
  return hex + ":00000001FF\n";
}

class Timing final : public naru::IFirmwareUpdateReceiver {
 public:
  void OnFirmwareUpdate(std::uint32_t what, std::int64_t) override {
    if (what == naru::FWU_READY_TO_PROGRAM) ready = Clock::now();
    if (what == naru::FWU_SUCCEEDED) done = Clock::now();
  }
  Clock::time_point ready{}, done{};
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

bool g_paced = true;

int RunOnce(const std::string& portDir, const std::string& file, const naru::FirmwareSettings& settings,
            bool decodeOnce) {
  naru::sim::SimOptions options{portDir, 1, 19200};
  options.paceAtLineSpeed = g_paced;
  naru::sim::SimSensor sim(options);
  std::string error;
  if (!sim.Start(&error)) {
    std::fprintf(stderr, "simulated sensor: %s\n", error.c_str());
    return 1;
  }
  naru::SensorLink link;
  if (link.sensor.ScanPorts() != 1) {
    std::fprintf(stderr, "the simulated sensor was not found\n");
    return 1;
  }
  naru::FirmwareImageInfoStore info;
  naru::CFirmwareUpdater updater(link, info);
  updater.SetDecodeOnce(decodeOnce);
  auto timing = std::make_shared<Timing>();
  const auto result = updater.UpgradeFirmware(file, naru::ERASE_MODE_PAGES, timing, settings);
  if (result != naru::UPGRADE_SUCCESS) {
    std::fprintf(stderr, "update failed: %s\n", std::string(naru::UpgradeResultName(result)).c_str());
    return 1;
  }
  const auto stats = updater.LastRunStats();
  const double wall = Seconds(stats.total);
  const double line = static_cast<double>(stats.bytesOnLine) * 10.0 / kLineSpeed;
  const double programming = Seconds(timing->done - timing->ready);
  const double decode = Seconds(stats.decode);
  std::printf("%s\n", decodeOnce ? "each line decrypted once per run:" : "each line decrypted in every reading:");
  std::printf("  records written            %zu (%zu bootloader bytes both ways)\n", stats.recordsWritten,
              stats.bytesOnLine);
  std::printf("  line time at 115200 bit/s  %.3f s\n", line);
  std::printf("  whole update (wall)        %.3f s  = %.3f x line time\n", wall, wall / line);
  std::printf("  from bootloader to Go      %.3f s  = %.3f x line time (includes the 500 ms start pause)\n",
              programming, programming / line);
  std::printf("  decryption                 %zu lines, %.3f s = %.1f %% of the wall time (%.3f ms a line)\n",
              stats.decryptions, decode, 100.0 * decode / wall,
              1000.0 * decode / static_cast<double>(stats.decryptions));
  return 0;
}

/// The same image programmed into a sensor that waits in its bootloader (the recovery), against
/// the normal update measured above: the search of the port replaces the switch and the pause.
int RunRecovery(const std::string& portDir, const std::string& file, const naru::FirmwareSettings& settings) {
  naru::sim::SimOptions options{portDir, 1, 19200};
  options.paceAtLineSpeed = g_paced;
  naru::sim::SimSensor sim(options);
  if (!sim.Start()) return 1;
  {
    naru::SensorLink switcher;  // an update that got no further than the switch
    if (switcher.sensor.ScanPorts() != 1 || switcher.sensor.InitFwMode(switcher.bootloaderEntered) != 1) return 1;
  }
  naru::SensorLink link;
  naru::FirmwareImageInfoStore info;
  naru::CFirmwareUpdater updater(link, info);
  auto timing = std::make_shared<Timing>();
  naru::UpgradeFwParam param{timing, file, naru::ERASE_MODE_PAGES, settings};
  param.recover = true;
  const auto result = updater.UpgradeFirmware(param);
  if (result != naru::UPGRADE_SUCCESS) {
    std::fprintf(stderr, "recovery failed: %s\n", std::string(naru::UpgradeResultName(result)).c_str());
    return 1;
  }
  const double wall = Seconds(updater.LastRunStats().total);
  std::printf("recovery of a sensor in its bootloader (every port searched, COM1 holds it):\n");
  std::printf("  whole recovery (wall)      %.3f s\n", wall);
  std::printf("  from bootloader found to Go %.3f s\n", Seconds(timing->done - timing->ready));
  return 0;
}

/// The time from a stop request to the end of the worker while the sensor is silent (its power
/// failed mid-write and the host repeats the block), at several moments within an attempt.
int RunStopLatency(const std::string& portDir, const std::string& file, const naru::FirmwareSettings& settings) {
  std::printf("stop request to the end of the run, sensor silent:\n");
  for (const int afterMs : {0, 120, 250, 380, 490}) {
    naru::sim::SimOptions options{portDir, 1, 19200};
    options.paceAtLineSpeed = g_paced;
    naru::sim::SimSensor sim(options);
    if (!sim.Start()) return 1;
    naru::SensorLink link;
    if (link.sensor.ScanPorts() != 1) return 1;
    naru::FirmwareImageInfoStore info;
    naru::CFirmwareUpdater updater(link, info);
    sim.InjectPowerLoss(50, std::chrono::minutes(10));
    if (!updater.StartUpgrade(std::make_unique<naru::UpgradeFwParam>(
            naru::UpgradeFwParam{nullptr, file, naru::ERASE_MODE_PAGES, settings})))
      return 1;
    if (!sim.WaitForPowerLoss(std::chrono::seconds(120))) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
    const auto asked = Clock::now();
    updater.RequestStop();
    updater.WaitUntilIdle();
    std::printf("  asked %3d ms after the power loss: worker ended after %.3f s (%zu write calls)\n", afterMs,
                Seconds(Clock::now() - asked), updater.LastRunStats().writeCalls);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t kib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 56;
  // "unpaced" as the second argument shows the host's and the pseudo-terminal's own overhead.
  g_paced = !(argc > 2 && std::string(argv[2]) == "unpaced");
  const naru::test::TempDir scratch("naru-bench-fw");
  if (scratch.path().empty()) return 1;
  const std::string& dir = scratch.path();
  ::setenv("NARU_PORT_DIR", dir.c_str(), 1);

  std::mt19937 random(7);
  std::vector<std::uint8_t> image(kib * 1024);
  for (auto& b : image) b = static_cast<std::uint8_t>(random());
  // A throwaway pass phrase and check line: the bench makes and reads its own file.
  const naru::FirmwareSettings settings{"bench pass phrase, used for this measurement only",
                                        naru::FormCheckLine("bench")};
  const auto packed = naru::PackFirmware(IntelHex(image), settings.passPhrase, settings.expectedCheckLine);
  const std::string file = dir + "/image.hex";
  std::ofstream(file, std::ios::binary) << *packed;
  std::printf("image %zu KiB at 0x08002800\n", kib);

  int rc = RunOnce(dir, file, settings, true);
  if (rc == 0) rc = RunOnce(dir, file, settings, false);
  if (rc == 0) rc = RunRecovery(dir, file, settings);
  if (rc == 0) rc = RunStopLatency(dir, file, settings);
  return rc;
}
