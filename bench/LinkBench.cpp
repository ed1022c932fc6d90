// The cost of the sensor search and of one live-readings exchange, against the simulated sensor
// on pseudo-terminals. After the runs, a summary turns the timings into the figures that matter:
// time per missing port, per silent port and per tried speed, and the fmt 35 round trip beyond
// its line time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "link/Codes.h"
#include "link/SensorLink.h"
#include "link/Trace.h"
#include "sim/SimSensor.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/TempDir.h"

namespace {

using naru::SensorLink;
using naru::sim::SimOptions;
using naru::sim::SimSensor;

/// A port folder with what a benchmark puts in it; NARU_PORT_DIR points at it meanwhile.
struct Ports {
  naru::test::TempDir dir;
  naru::test::PortDirScope scope{dir.path()};
  std::vector<std::unique_ptr<SimSensor>> sensors;
  std::unique_ptr<naru::test::PtyPeer> silent;

  bool AddSensor(int port, std::uint32_t baud, bool paced = false) {
    SimOptions options;
    options.portDir = dir.path();
    options.portNumber = port;
    options.baudRate = baud;
    options.paceAtLineSpeed = paced;
    sensors.push_back(std::make_unique<SimSensor>(options));
    return sensors.back()->Start();
  }
  bool AddSilentPort(int port) {
    silent = std::make_unique<naru::test::PtyPeer>(dir.path(), "COM" + std::to_string(port));
    return silent->ok();
  }
  /// The silent port never reads; take the requests off its line so that it never fills up.
  void DrainSilentPort() {
    if (silent) silent->Receive(1 << 16, std::chrono::milliseconds(0));
  }
};

/// One whole search; the port it leaves open is closed again (outside the timing) for the next.
void ScanOnce(benchmark::State& state, SensorLink& link, Ports& ports) {
  if (!link.sensor.ScanPorts()) {
    state.SkipWithError("no sensor found");
    return;
  }
  state.PauseTiming();
  link.sensor.ClosePort();
  ports.DrainSilentPort();
  state.ResumeTiming();
}

// N ports that do not exist, then a sensor that answers at the first speed tried.
void BM_ScanMissingPorts(benchmark::State& state) {
  const int missing = static_cast<int>(state.range(0));
  Ports ports;
  if (!ports.AddSensor(missing + 1, 2400)) return state.SkipWithError("sim did not start");
  SensorLink link;
  for (auto _ : state) ScanOnce(state, link, ports);
}
BENCHMARK(BM_ScanMissingPorts)->Arg(0)->Arg(16)->Arg(64)->Arg(254)->Unit(benchmark::kMillisecond)->UseRealTime();

// A sensor on COM1 at one speed: every speed before it is one unanswered exchange.
void BM_ScanSensorAt(benchmark::State& state) {
  Ports ports;
  if (!ports.AddSensor(1, static_cast<std::uint32_t>(state.range(0)))) return state.SkipWithError("sim did not start");
  SensorLink link;
  for (auto _ : state) ScanOnce(state, link, ports);
}
BENCHMARK(BM_ScanSensorAt)
    ->Arg(2400)
    ->Arg(19200)
    ->Arg(115200)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A pseudo-terminal on COM1 that never answers, then the sensor on COM2 at the first speed.
void BM_ScanSilentPort(benchmark::State& state) {
  Ports ports;
  if (!ports.AddSilentPort(1) || !ports.AddSensor(2, 2400)) return state.SkipWithError("ports did not start");
  SensorLink link;
  for (auto _ : state) ScanOnce(state, link, ports);
}
BENCHMARK(BM_ScanSilentPort)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole case: N missing ports, one silent port, and the sensor at 115200 bit/s behind them.
void BM_ScanMissingSilentAnd115200(benchmark::State& state) {
  const int missing = static_cast<int>(state.range(0));
  Ports ports;
  if (!ports.AddSilentPort(missing + 1) || !ports.AddSensor(missing + 2, 115200))
    return state.SkipWithError("ports did not start");
  SensorLink link;
  for (auto _ : state) ScanOnce(state, link, ports);
}
BENCHMARK(BM_ScanMissingSilentAnd115200)->Arg(0)->Arg(64)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// One read of the live readings (fmt 35: a 4-byte request, a 48-byte answer), port already open.
// Arguments: line speed, and 1 when the sensor sends at the pace of the line.
void BM_ReadWorkingParameters(benchmark::State& state) {
  const auto baud = static_cast<std::uint32_t>(state.range(0));
  const bool paced = state.range(1) != 0;
  Ports ports;
  if (!ports.AddSensor(1, baud, paced)) return state.SkipWithError("sim did not start");
  SensorLink link;
  if (!link.sensor.OpenPort("COM1") || !link.sensor.port().SetSettings(std::to_string(baud) + ",n,8,1"))
    return state.SkipWithError("port did not open");
  for (auto _ : state) {
    if (!link.Protocol_Request_Data(naru::FMT_GET_WORKING_PARAMETERS, naru::DIR_READ)) {
      state.SkipWithError("read failed");
      break;
    }
  }
  state.counters["line_ms"] = 52.0 * 10.0 * 1000.0 / static_cast<double>(baud);
}
BENCHMARK(BM_ReadWorkingParameters)
    ->Args({19200, 0})
    ->Args({115200, 0})
    ->Args({19200, 1})
    ->Args({115200, 1})
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

/// Keeps the real time per iteration (in ms) of every run while printing as usual.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  /// Colours only on a terminal.
  CollectingReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
      ms[run.benchmark_name()] = seconds * 1000.0;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> ms;
};

double Get(const CollectingReporter& r, const std::string& name) {
  const auto it = r.ms.find(name);
  return it == r.ms.end() ? -1.0 : it->second;
}

void PrintSummary(const CollectingReporter& r) {
  std::printf("\nFigures (real time, ms)\n");
  const double m0 = Get(r, "BM_ScanMissingPorts/0/real_time");
  const double m254 = Get(r, "BM_ScanMissingPorts/254/real_time");
  if (m0 >= 0 && m254 >= 0)
    std::printf("  per missing port:            %8.4f ms   (cost model: one failed open)\n", (m254 - m0) / 254.0);
  const double s2400 = Get(r, "BM_ScanSensorAt/2400/iterations:5/real_time");
  const double s115200 = Get(r, "BM_ScanSensorAt/115200/iterations:5/real_time");
  if (s2400 >= 0 && s115200 >= 0)
    std::printf("  per tried speed (no answer): %8.2f ms   (cost model: about 85 ms of waiting)\n",
                (s115200 - s2400) / 6.0);
  const double silent = Get(r, "BM_ScanSilentPort/iterations:5/real_time");
  if (silent >= 0 && s2400 >= 0)
    std::printf(
        "  per silent port:             %8.2f ms   (cost model: 7 speeds x 85 ms = 595 ms)\n"
        "  silent port per speed:       %8.2f ms\n",
        silent - s2400, (silent - s2400) / 7.0);
  for (const int missing : {0, 64}) {
    const double all = Get(r, "BM_ScanMissingSilentAnd115200/" + std::to_string(missing) + "/iterations:3/real_time");
    if (all >= 0)
      std::printf("  %3d missing + silent + 115200 sensor: %8.2f ms   (cost model: 13 x 85 = 1105 ms)\n", missing, all);
  }
  // Unpaced, the sensor answers at once and the pseudo-terminal moves bytes at memory speed: what
  // is left is the software's own cost of one exchange.
  for (const char* baud : {"19200", "115200"}) {
    const double t = Get(r, std::string("BM_ReadWorkingParameters/") + baud + "/0/min_time:2.000/real_time");
    if (t >= 0)
      std::printf("  fmt 35 round trip, unpaced, port at %6s:  %8.3f ms   (software cost of one exchange)\n", baud, t);
  }
  for (const int baud : {19200, 115200}) {
    const double t = Get(r, "BM_ReadWorkingParameters/" + std::to_string(baud) + "/1/min_time:2.000/real_time");
    const double lineMs = 52.0 * 10.0 * 1000.0 / baud;  // 4 bytes out, 48 back, 10 bits a byte
    if (t >= 0)
      std::printf(
          "  fmt 35 round trip, paced at %6d:        %8.3f ms   line time of 52 bytes %7.3f ms, beyond it %+7.3f ms\n",
          baud, t, lineMs, t - lineMs);
  }
}

}  // namespace

int main(int argc, char** argv) {
  naru::trace::InitFromEnvironment();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter);
  benchmark::Shutdown();
  return 0;
}
