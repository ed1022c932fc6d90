// CSerialPort against a real pseudo-terminal: names, speeds, exclusive open, the timeout model.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "link/Codes.h"
#include "link/PortNames.h"
#include "link/Sensor.h"
#include "link/SerialPort.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TraceCapture.h"
#include "tests/support/UnprivilegedScope.h"

namespace naru {
namespace {

using namespace std::chrono_literals;
using test::PtyPeer;

class SerialPortTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::PortDirScope scope{dir.path()};
  test::TraceCapture trace;
};

TEST_F(SerialPortTest, EverySensorSpeedReachesTheLine) {
  PtyPeer peer(dir.path(), "COM3");
  ASSERT_TRUE(peer.ok());
  CSerialPort port;
  ASSERT_EQ(port.Open("COM3"), 1);
  for (const std::uint32_t baud : kBaudRates) {
    EXPECT_NE(port.SetSettings(std::to_string(baud) + ",n,8,1"), 0) << baud;
    EXPECT_EQ(peer.LineSpeed(), baud) << "the speed must be set exactly, 14400 included";
  }
}

TEST_F(SerialPortTest, ModeStrings) {
  LineSettings s;
  EXPECT_TRUE(ParseModeString("19200,n,8,1", s));
  EXPECT_EQ(s.baudRate, 19200U);
  for (const char* bad : {"", "19200", "19200,n,8", "19200,x,8,1", "19200,n,9,1", "19200,n,8,3", "0,n,8,1", "-1,n,8,1",
                          "19200,n,8,1,1", "abc,n,8,1", "19200,nn,8,1"})
    EXPECT_FALSE(ParseModeString(bad, s)) << '"' << bad << '"';
}

TEST_F(SerialPortTest, MissingPortCannotBeOpened) {
  CSerialPort port;
  EXPECT_EQ(port.Open("COM9"), 0);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_TRUE(trace.Has("Invalid Handle Value\r\n"));
}

TEST_F(SerialPortTest, SecondOpenOfTheSamePortFails) {
  PtyPeer peer(dir.path(), "COM3");
  CSerialPort first, second;
  ASSERT_EQ(first.Open("COM3"), 1);
  trace.Clear();
  EXPECT_EQ(second.Open("COM3"), 0);
  EXPECT_FALSE(second.IsOpen());
  EXPECT_TRUE(trace.Has("Invalid Handle Value\r\n"));
}

TEST_F(SerialPortTest, OpenFailureKeepsItsReason) {
  PtyPeer peer(dir.path(), "COM3");
  ASSERT_TRUE(peer.ok());
  std::filesystem::create_symlink("/dev/naru-no-such-adapter", dir.path() + "/COM5");  // unplugged
  CSerialPort holder;
  const struct {
    const char* name;
    bool holdFirst;
    OpenError expected;
  } cases[] = {
      {"COM9", false, OpenError::NotFound},  // no entry at all
      {"COM5", false, OpenError::NotFound},  // an entry whose device is gone
      {"LPT1", false, OpenError::NotFound},  // not a port name
      {"COM3", false, OpenError::None},      // opens
      {"COM3", true, OpenError::Busy},       // held by another open
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.holdFirst ? " held" : ""));
    if (c.holdFirst) {
      ASSERT_EQ(holder.Open(c.name), 1);
    }
    CSerialPort port;
    EXPECT_EQ(port.Open(c.name), c.expected == OpenError::None ? 1 : 0);
    EXPECT_EQ(port.lastOpenError(), c.expected);
  }
  holder.Close();
  CSerialPort port;
  ASSERT_EQ(port.Open("COM9"), 0);
  ASSERT_EQ(port.Open("COM3"), 1);
  EXPECT_EQ(port.lastOpenError(), OpenError::None) << "a successful open forgets the last failure";
}

TEST_F(SerialPortTest, PortThatThisUserMayNotOpenIsAccessDenied) {
  PtyPeer peer(dir.path(), "COM2");
  ASSERT_TRUE(peer.ok());
  ASSERT_EQ(::chmod(peer.slavePath().c_str(), 0), 0);
  test::UnprivilegedScope::GiveToOrdinaryUser(dir.path());
  test::UnprivilegedScope user;
  if (const std::string why = user.CannotActAsOrdinaryUser(peer.slavePath()); !why.empty()) GTEST_SKIP() << why;
  CSerialPort port;
  EXPECT_EQ(port.Open("COM2"), 0);
  EXPECT_EQ(port.lastOpenError(), OpenError::AccessDenied);
  EXPECT_TRUE(trace.Has("Invalid Handle Value\r\n"));
}

TEST_F(SerialPortTest, BothLineSpeedsAreSetWhateverInputSpeedWasLeftBefore) {
  // An input speed left by an earlier program must not survive: the line would receive at it.
  const struct {
    const char* what;
    tcflag_t code;
    std::uint32_t speed;
  } left[] = {
      {"a standard input speed code", B9600, 9600},
      {"an exact input speed", BOTHER, 4800},
      {"input follows output", 0, 0},
  };
  for (const auto& c : left) {
    SCOPED_TRACE(c.what);
    PtyPeer peer(dir.path(), "COM1");
    ASSERT_TRUE(peer.ok());
    ASSERT_TRUE(peer.PresetInputSpeed(c.code, c.speed));
    CSerialPort port;
    ASSERT_EQ(port.Open("COM1"), 1);
    for (const std::uint32_t baud : {19200U, 14400U}) {
      EXPECT_NE(port.SetSettings(std::to_string(baud) + ",n,8,1"), 0) << baud;
      EXPECT_EQ(peer.LineSpeed(), baud);
      EXPECT_EQ(peer.InputSpeed(), baud);
    }
  }
}

TEST_F(SerialPortTest, OpeningAnotherPortClosesTheFirst) {
  PtyPeer com3(dir.path(), "COM3"), com4(dir.path(), "COM4");
  CSerialPort port;
  ASSERT_EQ(port.Open("COM3"), 1);
  ASSERT_EQ(port.Open("COM4"), 1);
  CSerialPort other;
  EXPECT_EQ(other.Open("COM3"), 1) << "COM3 must have been released";
}

TEST_F(SerialPortTest, ClosedPortDoesNothing) {
  CSerialPort port;
  std::uint8_t buffer[8] = {};
  EXPECT_EQ(port.Read(buffer, 0, 8), 0);
  EXPECT_EQ(port.Write(buffer, 0, 8), 0);
  EXPECT_EQ(port.SetTimeouts(1, 1, 1, 1, 1), 0);
  EXPECT_EQ(port.SetSettings("9600,n,8,1"), 0);
  port.PurgeRx();
  port.Close();
  port.Close();
  EXPECT_FALSE(port.IsOpen());
  EXPECT_TRUE(trace.Lines().empty());
}

TEST_F(SerialPortTest, ReadAndWriteExactCounts) {
  PtyPeer peer(dir.path(), "COM1");
  CSerialPort port;
  ASSERT_EQ(port.Open("COM1"), 1);
  ASSERT_NE(port.SetSettings("115200,n,8,1"), 0);
  ASSERT_EQ(port.SetTimeouts(150, 15, 10, 10, 100), 1);
  const std::uint8_t out[4] = {0x31, 0xFF, 0x23, 0x99};
  EXPECT_EQ(port.Write(out, 0, 4), 1);
  EXPECT_EQ(peer.Receive(4, 1s), std::vector<std::uint8_t>(out, out + 4));
  peer.Send({9, 8, 7, 6, 5});
  std::uint8_t in[16] = {};
  EXPECT_EQ(port.Read(in, 3, 5), 1);
  EXPECT_EQ(in[3], 9);
  EXPECT_EQ(in[7], 5);
}

TEST_F(SerialPortTest, ShortReadFailsAfterTheTotalTime) {
  PtyPeer peer(dir.path(), "COM1");
  CSerialPort port;
  ASSERT_EQ(port.Open("COM1"), 1);
  ASSERT_EQ(port.SetTimeouts(0, 10, 50, 10, 100), 1);  // no interval limit: only the total ends it
  peer.Send({1, 2, 3, 4, 5});
  std::uint8_t in[8] = {};
  EXPECT_EQ(port.Read(in, 0, 8), 0);
  EXPECT_EQ(in[4], 5) << "the bytes that came are still delivered";
}

// An unplugged adapter hangs its line up (here: the pseudo-terminal's other side closes). A read
// or write that ends short then says the device is gone, which a silent line never does: there
// the read ran out of time and the device may still answer the next one.
TEST_F(SerialPortTest, AHangUpIsGoneAndSilenceIsOnlyATimeout) {
  struct Case {
    const char* name;
    bool hangUp;
    std::uint32_t totalMs;  ///< the read's budget: a minute where only the hang-up should end it
  };
  for (const Case c : {Case{"hung up", true, 60'000}, Case{"silent", false, 50}}) {
    SCOPED_TRACE(c.name);
    PtyPeer peer(dir.path(), "COM1");
    ASSERT_TRUE(peer.ok());
    CSerialPort port;
    ASSERT_EQ(port.Open("COM1"), 1);
    ASSERT_EQ(port.SetTimeouts(0, 0, c.totalMs, 0, c.totalMs), 1);
    EXPECT_FALSE(port.Gone());
    if (c.hangUp) peer.Vanish();
    std::uint8_t in[8] = {};
    EXPECT_EQ(port.Read(in, 0, 8), 0);
    EXPECT_EQ(port.Gone(), c.hangUp);
    const std::uint8_t out[4] = {0x31, 0xFF, 0x23, 0x99};
    EXPECT_EQ(port.Write(out, 0, 4), c.hangUp ? 0 : 1);
    EXPECT_EQ(port.Gone(), c.hangUp);
    port.Close();
    EXPECT_FALSE(port.Gone()) << "a closed port has no device to be gone";
  }
}

// The system tells that a device was removed while an exchange waits on its line (a USB adapter
// pulled; its tty may not hang up at once). A removal of the port's own device ends the wait at
// once and leaves the device gone; the removal of another device ends nothing, and the wait runs
// out its time as silence does. Each exchange waits a minute where only the removal should end it.
TEST_F(SerialPortTest, ARemovalToldByTheSystemEndsTheWaitOnThatDeviceAlone) {
  struct Case {
    const char* name;
    bool ownDevice;
    int waitMs;
  };
  for (const Case c : {Case{"its own device", true, 60'000}, Case{"another device", false, 50}}) {
    SCOPED_TRACE(c.name);
    PtyPeer peer(dir.path(), "COM1");
    ASSERT_TRUE(peer.ok());
    SensorRecords records;
    CSensor sensor(records);
    ASSERT_EQ(sensor.OpenPort("COM1"), 1);
    const std::string device = sensor.deviceNode();
    ASSERT_FALSE(device.empty());
    int acknowledged = -1;
    std::atomic<bool> holdsTheLine{false};
    std::thread exchange([&] {
      std::lock_guard guard(sensor.lock());
      holdsTheLine.store(true);
      acknowledged = sensor.WaitAck(c.waitMs);
    });
    // Told once the exchange holds the line; whether its wait has begun by then or not, it ends.
    while (!holdsTheLine.load()) std::this_thread::yield();
    EXPECT_EQ(sensor.MarkPortGoneIfOn(c.ownDevice ? device : "/dev/ttyUSB97"), c.ownDevice);
    exchange.join();
    EXPECT_EQ(acknowledged, 0);
    EXPECT_EQ(sensor.port().Gone(), c.ownDevice) << "the wait ended by the removal, not by its time";
    EXPECT_EQ(sensor.PortGone(), c.ownDevice);
    sensor.ClosePort();
  }
}

TEST_F(SerialPortTest, SilenceBetweenBytesEndsTheRead) {
  PtyPeer peer(dir.path(), "COM1");
  CSerialPort port;
  ASSERT_EQ(port.Open("COM1"), 1);
  // A long total budget; only the interval limit can end this read early.
  ASSERT_EQ(port.SetTimeouts(30, 0, 20000, 10, 100), 1);
  peer.Send({1, 2});
  std::uint8_t in[8] = {};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(port.Read(in, 0, 8), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "the interval limit did not end the read";
}

TEST_F(SerialPortTest, IntervalLimitStartsOnlyWithTheFirstByte) {
  PtyPeer peer(dir.path(), "COM1");
  CSerialPort port;
  ASSERT_EQ(port.Open("COM1"), 1);
  ASSERT_EQ(port.SetTimeouts(20, 0, 5000, 10, 100), 1);
  std::thread late([&peer] {
    std::this_thread::sleep_for(200ms);  // longer than the interval limit, well inside the total
    peer.Send({7, 7, 7});
  });
  std::uint8_t in[3] = {};
  EXPECT_EQ(port.Read(in, 0, 3), 1);
  late.join();
}

TEST(PortNames, Resolution) {
  ::unsetenv("NARU_PORT_DIR");
  EXPECT_EQ(PortDevicePath("COM1"), "/dev/ttyUSB0");
  EXPECT_EQ(PortDevicePath("COM65"), "/dev/ttyACM0");
  EXPECT_EQ(PortDevicePath("COM129"), "/dev/ttyS0");
  EXPECT_EQ(PortDevicePath("COM255"), "/dev/ttyAMA94");
  for (const char* bad : {"COM0", "COM256", "COM01", "COM", "LPT1", "COM3x", "com3", "COM-1"})
    EXPECT_FALSE(PortDevicePath(bad).has_value()) << bad;
  test::TempDir dir;
  test::PortDirScope scope(dir.path());
  EXPECT_EQ(PortDevicePath("COM10"), dir.path() + "/COM10");
  EXPECT_FALSE(PortDevicePath("COM256").has_value()) << "the folder must not open other names";
}

}  // namespace
}  // namespace naru
