// Busy ports name the program that holds them; pseudo-terminal ports name only what is known.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "link/PortList.h"
#include "link/PortProblems.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"

namespace naru {
namespace {

TEST(PortHolders, ABusyPortNamesTheOtherProgramWithItsPidButNeverThisOne) {
  test::TempDir dir;
  test::PortDirScope scope(dir.path());
  test::PtyPeer port(dir.path(), "COM4");  // this process holds it too: it must not be named
  ASSERT_TRUE(port.ok());
  EXPECT_EQ(PortProblemAdvice(MakePortProblem("COM4", OpenError::Busy)),
            "COM4 (" + port.slavePath() +
                ") is busy: another program is using it. Close that program so that the sensor can be looked "
                "for on this port.");

  // Another program with the port as its standard input, as minicom would have it open.
  test::ChildProcess other({"/bin/sleep", "600"}, {}, port.slavePath());
  ASSERT_TRUE(other.started());
  ASSERT_TRUE(test::WaitUntil([&] { return !ProcessesHolding(port.slavePath()).empty(); }));
  const PortProblem problem = MakePortProblem("COM4", OpenError::Busy);
  ASSERT_EQ(problem.holders.size(), 1u);
  EXPECT_EQ(problem.holders[0], (ProcessName{static_cast<int>(other.pid()), "sleep"}));
  EXPECT_EQ(PortProblemAdvice(problem), "COM4 (" + port.slavePath() + ") is busy: it is held by sleep (pid " +
                                            std::to_string(other.pid()) +
                                            "). Close that program so that the sensor can be looked for on this "
                                            "port.");
  // Through the link of the port folder as well: the holder has the device open, not the link.
  EXPECT_EQ(ProcessesHolding(ResolvedDevice(dir.path() + "/COM4")), problem.holders);
}

TEST(PortHolders, APseudoTerminalPortIsNamedByItsDeviceAlone) {
  test::TempDir dir;
  test::PortDirScope scope(dir.path());
  test::PtyPeer port(dir.path(), "COM7");
  ASSERT_TRUE(port.ok());
  const std::vector<PortInfo> ports = ListPorts();
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(PortSummary(ports[0]), "COM7 on " + port.slavePath());
  SerialDeviceInfo onlyTheDevice;
  onlyTheDevice.device = port.slavePath();
  EXPECT_EQ(ports[0].info, onlyTheDevice);
}

TEST(FirmwareSlowdown, FollowsTheThreeAcknowledgedExchangesOfEachRecord) {
  // A 56 KiB update is 3,584 records of 28 bytes on the line at 115200 bit/s: about 8.7 s of line
  // time; each record waits for three acknowledgements, each held for the latency timer.
  const double lineSeconds = 3584 * 28 * 10 / 115200.0;
  EXPECT_NEAR(lineSeconds, 8.7, 0.05);
  const auto total = [&](int timerMs) { return lineSeconds + 3584 * 3 * timerMs / 1000.0; };
  const struct {
    int timerMs;
    double slowdown;
  } cases[] = {{1, 1.0}, {0, 1.0}, {2, total(2) / total(1)}, {16, total(16) / total(1)}, {255, total(255) / total(1)}};
  for (const auto& c : cases) EXPECT_NEAR(FirmwareSlowdown(c.timerMs), c.slowdown, 1e-9) << c.timerMs << " ms";
  EXPECT_NEAR(FirmwareSlowdown(16), 9.3, 0.05);  // 180.8 s against 19.4 s
}

}  // namespace
}  // namespace naru
