// What the read back after a save costs the window: the whole profile read again (every group
// of "Load profile") by the window's own reader, against a simulated sensor that sends at the
// pace of a 19200 bit/s line. Prints the time of each run and their median in milliseconds.
#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/TableTransfer.h"
#include "link/SensorLink.h"
#include "sim/SimSensor.h"
#include "tests/support/TempDir.h"

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  constexpr std::uint32_t kBaud = 19200;
  naru::test::TempDir dir;
  naru::test::PortDirScope scope{dir.path()};
  naru::sim::SimOptions options;
  options.portDir = dir.path();
  options.baudRate = kBaud;
  options.paceAtLineSpeed = true;
  naru::sim::SimSensor sensor(options);
  std::string error;
  if (!sensor.Start(&error)) {
    std::fprintf(stderr, "the simulated sensor did not start: %s\n", error.c_str());
    return 1;
  }
  naru::SensorLink link;
  if (!link.sensor.OpenPort("COM1") || !link.sensor.port().SetSettings(std::to_string(kBaud) + ",n,8,1")) {
    std::fprintf(stderr, "COM1 did not open\n");
    return 1;
  }
  naru::app::TableTransfer reader(link);
  QObject context;
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    QEventLoop loop;
    bool ok = false;
    const auto start = std::chrono::steady_clock::now();
    reader.StartReadProfile(link.records.Snapshot(), &context, [&](const naru::app::TableTransferResult& result) {
      ok = result.ok;
      loop.quit();
    });
    loop.exec();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
      std::fprintf(stderr, "run %d: the read back failed\n", i + 1);
      return 1;
    }
    times.push_back(ms);
    std::printf("run %d: %.1f ms\n", i + 1, ms);
  }
  std::sort(times.begin(), times.end());
  std::printf("read back of the profile at %u bit/s (paced): median %.1f ms, min %.1f ms, max %.1f ms over %d runs\n",
              kBaud, times[times.size() / 2], times.front(), times.back(), runs);
  return 0;
}
