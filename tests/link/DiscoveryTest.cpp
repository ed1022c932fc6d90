// ScanPorts against simulated sensors on pseudo-terminals published as COMn.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "link/Codes.h"
#include "link/SensorLink.h"
#include "sim/SimSensor.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/RecordingReceiver.h"
#include "tests/support/TempDir.h"
#include "tests/support/TraceCapture.h"
#include "tests/support/UnprivilegedScope.h"

namespace naru {
namespace {

using sim::SimSensor;

// The fixture publishes simulated sensors as COMn in a temporary directory, captures the link's
// trace lines and owns the link that scans the ports.
class DiscoveryTest : public ::testing::Test {
 protected:
  // EXPECT is used rather than ASSERT because fatal gtest assertions can only be used in functions
  // that return void.
  std::unique_ptr<SimSensor> StartSim(int port, std::uint32_t baud) {
    auto s = std::make_unique<SimSensor>(sim::SimOptions{dir.path(), port, baud});
    std::string error;
    EXPECT_TRUE(s->Start(&error)) << error;
    return s;
  }

  test::TempDir dir;
  // This is declared after dir because members are built in declaration order, and its initializer
  // reads dir.path().
  test::PortDirScope scope{dir.path()};
  test::TraceCapture trace;
  SensorLink link;
};

TEST_F(DiscoveryTest, FindsTheSensorAfterTheMissingPortsAndLowerSpeeds) {
  auto sensor = StartSim(3, 19200);
  ASSERT_EQ(link.sensor.ScanPorts(), 1);
  EXPECT_EQ(link.sensor.portName(), "COM3");
  EXPECT_EQ(link.sensor.baudRate(), 19200U);
  EXPECT_TRUE(link.sensor.IsOpen());
  EXPECT_EQ(link.sensor.discoveredType(), sensor->Records().sensorType);

  // COM1 and COM2 fail to open; on COM3 the four lower speeds go unanswered.
  std::vector<std::string> expected = {"Invalid Handle Value\r\n", "Invalid Handle Value\r\n",
                                       "COM3 is available \r\n"};
  // 14400 is the last speed tried before the sensor's own speed of 19200.
  for (const char* mode : {"2400,n,8,1", "4800,n,8,1", "9600,n,8,1", "14400,n,8,1"})
    expected.push_back(std::string("ERROR: No response from COM or invalid response for config: ") + mode + "\r\n");
  expected.push_back("Sensor type: " + std::to_string(sensor->Records().sensorType) + " \r\n");
  std::vector<std::string> seen;
  // Thread lines and read timeouts are left out, so the comparison covers only which ports opened
  // and how each speed fared.
  for (const auto& line : trace.Lines())
    if (line.find("Thread ") != 0 && line != "ERROR: Read data timeout \r\n") seen.push_back(line);
  EXPECT_EQ(seen, expected);

  // The sensor heard one request per speed, and answered only the one at its own speed.
  const auto log = sensor->FrameLog();
  // The five frames are four unanswered requests at the lower speeds and one answered request at
  // 19200.
  ASSERT_EQ(log.size(), 5U);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_FALSE(log[i].answered);
  EXPECT_TRUE(log[4].answered);
  EXPECT_EQ(log[4].lineSpeed, 19200U);
}

TEST_F(DiscoveryTest, FindsASensorAtEachOfItsSpeeds) {
  for (const std::uint32_t baud : {2400U, 14400U, 115200U}) {
    auto sensor = StartSim(2, baud);
    ASSERT_EQ(link.sensor.ScanPorts(), 1) << baud;
    EXPECT_EQ(link.sensor.baudRate(), baud);
    // The port is closed so that the next scan starts with nothing open.
    link.sensor.ClosePort();
  }
}

TEST_F(DiscoveryTest, TheLowerNumberedOfTwoSensorsWins) {
  auto com5 = StartSim(5, 9600);
  auto com3 = StartSim(3, 9600);
  // Ports are tried in rising order and the scan stops at the first sensor it finds.
  ASSERT_EQ(link.sensor.ScanPorts(), 1);
  EXPECT_EQ(link.sensor.portName(), "COM3");
  EXPECT_TRUE(com5->FrameLog().empty()) << "COM5 must never be opened";
}

TEST_F(DiscoveryTest, PortWithBadChecksumsIsPassedOverAndClosed) {
  auto liar = StartSim(2, 9600);
  // COM2 answers, but every answer it gives has a broken checksum.
  liar->InjectFault(sim::MakeFault(sim::FaultKind::BadChecksum, -1, 1000));
  auto sensor = StartSim(4, 38400);
  ASSERT_EQ(link.sensor.ScanPorts(), 1);
  EXPECT_EQ(link.sensor.portName(), "COM4");
  EXPECT_TRUE(trace.Has("KEVO_Reponse: invalid checksum \r\n"));
  CSerialPort other;
  // Another port object can only open COM2 if the scan released it.
  EXPECT_EQ(other.Open("COM2"), 1) << "the scan must have closed COM2";
}

// A two-digit port number and a type byte with no name are both accepted.
TEST_F(DiscoveryTest, AnyTypeByteCountsAndHighPortNumbersWork) {
  auto sensor = StartSim(12, 4800);
  sensor->EditRecords([](RecordData& d) { d.sensorType = 7; });
  ASSERT_EQ(link.sensor.ScanPorts(), 1);
  EXPECT_EQ(link.sensor.portName(), "COM12");
  EXPECT_EQ(link.sensor.discoveredType(), 7);
  EXPECT_TRUE(trace.Has("Sensor type: 7 \r\n"));
}

TEST_F(DiscoveryTest, NoSensorLeavesEveryPortClosed) {
  test::PtyPeer silent(dir.path(), "COM7");
  EXPECT_EQ(link.sensor.ScanPorts(), 0);
  EXPECT_FALSE(link.sensor.IsOpen());
  // The silent port is announced once, even though every speed is tried on it.
  EXPECT_EQ(trace.Count("COM7 is available \r\n"), 1);
  CSerialPort other;
  EXPECT_EQ(other.Open("COM7"), 1);
}

TEST_F(DiscoveryTest, StopRequestEndsTheScanBetweenPorts) {
  auto sensor = StartSim(200, 9600);
  int asked = 0;
  // The predicate returns true on its fourth call, so the scan stops well before COM200.
  EXPECT_EQ(link.sensor.ScanPorts([&asked] { return ++asked > 3; }), 0);
  EXPECT_TRUE(sensor->FrameLog().empty());
}

TEST_F(DiscoveryTest, PortsTheUserCanFixAreCollectedAndMissingOnesStaySilent) {
  test::PtyPeer denied(dir.path(), "COM2");  // like /dev/ttyUSB0 for a user outside its group
  test::PtyPeer held(dir.path(), "COM4");    // another program has it open
  test::PtyPeer free(dir.path(), "COM6");    // opens, but nothing answers
  ASSERT_TRUE(denied.ok() && held.ok() && free.ok());
  // A link to a device that doesn't exist stands for an unplugged adapter; it is left out of the
  // problems.
  std::filesystem::create_symlink("/dev/naru-no-such-adapter", dir.path() + "/COM3");  // unplugged
  // Mode 0 makes COM2 impossible to open for anyone but a privileged user.
  ASSERT_EQ(::chmod(denied.slavePath().c_str(), 0), 0);
  for (const auto* open : {&held, &free}) ASSERT_EQ(::chmod(open->slavePath().c_str(), 0666), 0);
  CSerialPort otherProgram;
  // Holding COM4 open here makes the scan see it as busy.
  ASSERT_EQ(otherProgram.Open("COM4"), 1);

  test::UnprivilegedScope::GiveToOrdinaryUser(dir.path());
  test::UnprivilegedScope user;
  // Running as root would get past the permission bits, so the test is skipped when it can't drop
  // to an ordinary user.
  if (const std::string why = user.CannotActAsOrdinaryUser(denied.slavePath()); !why.empty()) GTEST_SKIP() << why;
  PortProblems problems;
  // The empty predicate never asks the scan to stop.
  EXPECT_EQ(link.sensor.ScanPorts({}, &problems), 0);
  // Only problems the user can fix are listed: the dangling COM3 and the free COM6 are absent.
  const PortProblems expected = {{"COM2", denied.slavePath(), OpenError::AccessDenied},
                                 {"COM4", held.slavePath(), OpenError::Busy}};
  EXPECT_EQ(problems, expected);
  EXPECT_EQ(trace.Count("COM6 is available \r\n"), 1) << "the usable port is still tried";
}

TEST_F(DiscoveryTest, InitThreadTellsEachChangeOfTheProblemsOnceAndClearsThemWhenTheSensorAnswers) {
  auto sensor = StartSim(1, 9600);
  auto otherProgram = std::make_unique<CSerialPort>();
  ASSERT_EQ(otherProgram->Open("COM1"), 1);
  auto window = std::make_shared<test::RecordingReceiver>();
  link.StartInitThread(window);
  // Several scans find the port busy; the window hears of it once.
  ASSERT_TRUE(trace.WaitForCount("No sensor is available \r\n", 3));
  const PortProblems busy = {{"COM1", sensor->DevicePath(), OpenError::Busy}};
  // Three scans produced a single report, because the problem list didn't change between them.
  EXPECT_EQ(window->ProblemReports(), std::vector<PortProblems>{busy});
  // The other program lets go: the sensor is found and the problem is withdrawn.
  otherProgram.reset();
  ASSERT_TRUE(window->WaitFor(OP_INIT_DATA, PHASE_DONE));
  // The empty list sent after the busy one withdraws the problem once the sensor has been found.
  EXPECT_EQ(window->ProblemReports(), (std::vector<PortProblems>{busy, PortProblems{}}));
  link.StopInitThread();
}

}  // namespace
}  // namespace naru
