// A firmware update of 56 KiB and a 20-step save through the simulated sensor behind a modelled
// USB adapter whose latency timer (read from a file, as the adapter's latency_timer) is 16 ms or
// 1 ms (and 0 ms: no latency, the floor of the simulation itself). The sensor paces every byte at the line speed, so
// the line's own time is the floor; each run reports its wall time, the line time of the bytes exchanged, and their
// ratio. The update also reports what came before its first record (the file's checks and decryption, the
// bootloader's start pause, the erase) and the writing pass, where the turnarounds are.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "firmware/core/FirmwarePacker.h"
#include "firmware/core/LineCodec.h"
#include "firmware/core/UpgradeWorker.h"
#include "link/Codes.h"
#include "link/SensorLink.h"
#include "link/Trace.h"
#include "sim/SimSensor.h"
#include "tests/support/FirmwareTestSupport.h"
#include "tests/support/ProtocolGolden.h"
#include "tests/support/RecordingReceiver.h"
#include "tests/support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint32_t kBootloaderSpeed = 115200;
constexpr std::uint32_t kSensorSpeed = 19200;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

/// A folder with the port link, the adapter's latency file and the firmware file.
struct Bench {
  naru::test::TempDir dir{"naru-bench-adapter"};
  naru::test::PortDirScope scope{dir.path()};
  std::string latencyFile = dir.File("latency_timer");

  std::unique_ptr<naru::sim::SimSensor> Sensor(std::int64_t latencyMs) {
    std::ofstream(latencyFile) << latencyMs << "\n";
    naru::sim::SimOptions options{dir.path(), 1, kSensorSpeed};
    options.paceAtLineSpeed = true;
    options.adapter.latencyFile = latencyFile;
    auto sensor = std::make_unique<naru::sim::SimSensor>(options);
    return sensor->Start() ? std::move(sensor) : nullptr;
  }
};

/// Intel HEX of `image` at 0x08002800 in 16-byte records.
std::string IntelHex(const std::vector<std::uint8_t>& image) {
  std::string hex;
  std::uint32_t upper = 0xFFFFFFFF;
  for (std::size_t offset = 0; offset < image.size(); offset += 16) {
    const std::uint32_t address = naru::APPLICATION_START_ADDRESS + static_cast<std::uint32_t>(offset);
    if ((address >> 16) != upper) {
      upper = address >> 16;
      hex += naru::test::ExtendedAddressLine(address) + "\n";
    }
    const auto from = image.begin() + static_cast<std::ptrdiff_t>(offset);
    hex += naru::test::HexLine(0, static_cast<std::uint16_t>(address), {from, from + 16}) + "\n";
  }
  return hex + ":00000001FF\n";
}

void BM_UpdateThroughAdapter(benchmark::State& state) {
  Bench bench;
  std::mt19937 random(7);
  std::vector<std::uint8_t> image(56 * 1024);
  for (auto& b : image) b = static_cast<std::uint8_t>(random());
  const naru::FirmwareSettings settings{"bench pass phrase, used for this measurement only",
                                        naru::FormCheckLine("bench")};
  const std::string file = bench.dir.File("image.hex");
  std::ofstream(file, std::ios::binary) << *naru::PackFirmware(IntelHex(image), settings.passPhrase,
                                                               settings.expectedCheckLine);
  double wall = 0, line = 0, before = 0, writing = 0, decode = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto sensor = bench.Sensor(state.range(0));
    naru::SensorLink link;
    if (!sensor || link.sensor.ScanPorts() != 1) {
      state.SkipWithError("the simulated sensor was not found");
      return;
    }
    naru::FirmwareImageInfoStore info;
    naru::CFirmwareUpdater updater(link, info);
    // The writing pass begins with its first line's trace; what comes before (the file's checks, the
    // bootloader's start pause, the erase) is no turnaround.
    Clock::time_point firstLine{};
    naru::trace::SetSink([&](std::string_view, int, std::string_view text) {
      if (firstLine == Clock::time_point{} && text.starts_with("Line: ")) firstLine = Clock::now();
    });
    const auto start = Clock::now();
    state.ResumeTiming();
    const auto result = updater.UpgradeFirmware(file, naru::ERASE_MODE_PAGES, nullptr, settings);
    const auto end = Clock::now();
    state.PauseTiming();
    naru::trace::SetSink(nullptr);
    if (result != naru::UPGRADE_SUCCESS) {
      state.SkipWithError("the update failed");
      return;
    }
    const auto stats = updater.LastRunStats();
    wall += Seconds(stats.total);
    line += static_cast<double>(stats.bytesOnLine) * 10.0 / kBootloaderSpeed;
    before += Seconds(firstLine - start);
    writing += Seconds(end - firstLine);
    decode += Seconds(stats.decode);
    state.ResumeTiming();
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["wall_s"] = wall / runs;
  state.counters["line_s"] = line / runs;
  state.counters["x_line"] = wall / line;
  state.counters["before_writes_s"] = before / runs;
  state.counters["writing_s"] = writing / runs;
  state.counters["decode_s"] = decode / runs;
}
BENCHMARK(BM_UpdateThroughAdapter)->Arg(16)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_SaveThroughAdapter(benchmark::State& state) {
  Bench bench;
  double wall = 0, line = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto sensor = bench.Sensor(state.range(0));
    naru::SensorLink link;
    if (!sensor || link.sensor.ScanPorts() != 1) {
      state.SkipWithError("the simulated sensor was not found");
      return;
    }
    link.records.Edit([&](naru::RecordData& d) {
      d = sensor->Records();
      d.params.calib.pointCount = 30;
    });
    sensor->ClearLog();
    auto receiver = std::make_shared<naru::test::RecordingReceiver>();
    const auto start = Clock::now();
    state.ResumeTiming();
    const int done = link.Protocol_FmtHelper(
        std::make_unique<naru::OperationRequest>(naru::OperationRequest{receiver, naru::OP_SAVE_PROFILE}));
    state.PauseTiming();
    wall += Seconds(Clock::now() - start);
    if (done != 1) {
      state.SkipWithError("the save failed");
      return;
    }
    // Each request and its five-byte answer (status) at the sensor's speed.
    std::size_t bytes = 0;
    const auto frames = sensor->FrameLog();
    for (const auto& frame : frames) bytes += frame.bytes.size() + 5;
    line += static_cast<double>(bytes) * 10.0 / kSensorSpeed;
    state.counters["requests"] = static_cast<double>(frames.size());
    state.ResumeTiming();
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["wall_s"] = wall / runs;
  state.counters["line_s"] = line / runs;
  state.counters["x_line"] = wall / line;
}
BENCHMARK(BM_SaveThroughAdapter)->Arg(16)->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
