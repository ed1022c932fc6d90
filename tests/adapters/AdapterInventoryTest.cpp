// The ports and adapters of a mocked machine (MockedAdapters.h), as the program enumerates them
// through udev. Runs under umockdev's preload: the program's libudev and /dev, /sys see the mock.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "link/PortList.h"
#include "link/PortProblems.h"
#include "tests/adapters/MockedAdapters.h"
#include "tests/support/ChildProcess.h"

namespace naru {
namespace {

// The sysfs node of the mocked ttyUSB0; the latency test rewrites its latency_timer attribute
// here.
constexpr const char* kFtdiPort = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/ttyUSB0";

// Each test checks that it runs under the mock and that the mocked machine loaded; NARU_PORT_DIR
// is removed so ports are named from the fixed /dev table.
class AdapterInventory : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(umockdev_in_mock_environment()) << "run this test under umockdev-wrapper";
    ::unsetenv("NARU_PORT_DIR");  // the fixed table of /dev names
    ASSERT_TRUE(machine_.loaded()) << machine_.error();
  }

  test::MockedAdapters machine_;
};

std::vector<std::string> Summaries(const std::vector<PortInfo>& ports) {
  std::vector<std::string> lines;
  for (const PortInfo& port : ports) lines.push_back(PortSummary(port));
  return lines;
}

// Shared by the ListPorts test and the naructl output test, so both paths must list the same ports
// in the same order. Here ttyUSB0..2 appear as COM1..3, ttyACM0 as COM65 and ttyS0 as COM129.
const std::vector<std::string> kExpectedLines = {
    "COM1: FT232R USB UART (FTDI, A50285BI) on /dev/ttyUSB0",
    "COM2: USB Serial (QinHeng Electronics) on /dev/ttyUSB1, USB socket pci-0000:00:14.0-usb-0:2:1.0-port0",
    "COM3: USB Serial (QinHeng Electronics) on /dev/ttyUSB2, USB socket pci-0000:00:14.0-usb-0:3:1.0-port0",
    "COM65: USB Single Serial (WCH.CN, 5434012345) on /dev/ttyACM0",
    "COM129: serial port (driver serial8250) on /dev/ttyS0",
};

// Checks the summaries, the present port numbers, and the details of the first, second and fourth
// entries. The second adapter reports an empty serial and no latency timer, and its summary names
// its USB socket instead.
TEST_F(AdapterInventory, EachPortIsNamedByItsAdapterAndPlaceholdersAreNotOffered) {
  const std::vector<PortInfo> ports = ListPorts();
  EXPECT_EQ(Summaries(ports), kExpectedLines);
  EXPECT_EQ(PresentPorts(), (std::vector<int>{1, 2, 3, 65, 129}));  // not ttyS1..3 (COM130..132)

  // Asserted before the entries are indexed, so a short list fails instead of reading out of
  // range.
  ASSERT_EQ(ports.size(), kExpectedLines.size());
  const SerialDeviceInfo& ftdi = ports[0].info;
  EXPECT_EQ(ftdi.driver, "ftdi_sio");
  EXPECT_EQ(ftdi.vendorId + ":" + ftdi.productId, "0403:6001");
  EXPECT_EQ(ftdi.byPath, "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0");
  EXPECT_EQ(ftdi.latencyTimerMs, 16);
  EXPECT_FALSE(ftdi.modemManagerCandidate);
  const SerialDeviceInfo& ch340 = ports[1].info;
  EXPECT_EQ(ch340.driver, "ch341-uart");
  EXPECT_EQ(ch340.vendorId + ":" + ch340.productId, "1a86:7523");
  EXPECT_EQ(ch340.serial, "");
  EXPECT_EQ(ch340.latencyTimerMs, std::nullopt);
  const SerialDeviceInfo& acm = ports[3].info;
  EXPECT_EQ(acm.driver, "cdc_acm");
  EXPECT_TRUE(acm.modemManagerCandidate);
}

// The mock holds one adapter with no port. Each case sets which services appear to run and
// compares the advice texts in order. The last case shows a probed port is told about only when it
// is among the scanned ports.
TEST_F(AdapterInventory, AnAdapterTakenByBrlttyAndAPortProbedByModemManagerAreToldWithTheFix) {
  const SerialInventory inventory = ReadSerialInventory();
  ASSERT_EQ(inventory.adaptersWithoutPort.size(), 1u);
  EXPECT_EQ(inventory.adaptersWithoutPort[0].vendorId + ":" + inventory.adaptersWithoutPort[0].productId, "10c4:ea60");

  const std::vector<int> everyPort = PresentPorts();
  const struct {
    bool brltty;
    bool modemManager;
    std::vector<int> ports;
    std::vector<std::string> advice;
  } cases[] = {
      {false, false, everyPort, {}},
      {true,
       false,
       everyPort,
       {"The adapter CP2102 USB to UART Bridge Controller (Silicon Labs) [10c4:ea60] is plugged in, but brltty "
        "(the braille display service) took it and its serial port is gone. If no braille display is used here, "
        "remove brltty (sudo apt remove brltty), then unplug the adapter and plug it in again."}},
      {false,
       true,
       everyPort,
       {"COM65 (/dev/ttyACM0) is being probed by ModemManager, which sends modem commands into it. Install the "
        "udev rule of the naructl package (/usr/lib/udev/rules.d/60-naru-serial-latency.rules) and plug the "
        "adapter in again, or stop ModemManager (sudo systemctl stop ModemManager)."}},
      {false, true, {1, 2}, {}},  // a scan of other ports is not told about COM65
  };
  for (const auto& c : cases) {
    // Answers whether a service runs from the case's two flags alone.
    const auto runs = [&](std::string_view name) {
      return (name == "brltty" && c.brltty) || (name == "ModemManager" && c.modemManager);
    };
    std::vector<std::string> advice;
    for (const PortProblem& problem : AdapterProblems(inventory, c.ports, runs))
      advice.push_back(PortProblemAdvice(problem));
    EXPECT_EQ(advice, c.advice) << "brltty " << c.brltty << ", ModemManager " << c.modemManager;
  }
}

// SlowAdapterNoticeOnce keeps state across calls, so COM1 is told only the first time. The mocked
// attribute is then rewritten to test the threshold: 1 ms gives no problem and 2 ms gives one.
TEST_F(AdapterInventory, ALatencyTimerAbove1MsIsToldOnceWithItsCostAnd1MsIsNot) {
  const std::optional<std::string> notice = SlowAdapterNoticeOnce("COM1");
  ASSERT_TRUE(notice.has_value());
  EXPECT_EQ(*notice,
            "COM1 (/dev/ttyUSB0): the adapter holds received bytes for 16 ms (its latency timer) and the driver "
            "did not lower it: firmware updates will take about 9.3 times longer. The udev rule of the naructl "
            "package (/usr/lib/udev/rules.d/60-naru-serial-latency.rules) sets it to 1 ms when the adapter is "
            "plugged in; until then: echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB0/latency_timer");
  EXPECT_EQ(SlowAdapterNoticeOnce("COM1"), std::nullopt) << "told once";
  EXPECT_EQ(SlowAdapterNoticeOnce("COM2"), std::nullopt) << "a CH340 has no latency timer";

  // The next DescribeSerialDevice call reads the rewritten value, as the following assertion
  // checks.
  machine_.SetAttribute(kFtdiPort, "latency_timer", "1");
  const std::optional<SerialDeviceInfo> fast = DescribeSerialDevice("/dev/ttyUSB0");
  ASSERT_TRUE(fast.has_value());
  EXPECT_EQ(fast->latencyTimerMs, 1);
  EXPECT_EQ(SlowAdapterProblem("COM1", *fast), std::nullopt);
  machine_.SetAttribute(kFtdiPort, "latency_timer", "2");
  EXPECT_NE(SlowAdapterProblem("COM1", *DescribeSerialDevice("/dev/ttyUSB0")), std::nullopt);
}

TEST_F(AdapterInventory, NaructlPortsListsThemAsTheWindowNamesThem) {
  // Runs the built naructl binary as a child process; its text listing must match ListPorts line
  // for line.
  test::ChildProcess text({NARUCTL_PATH, "ports"}, {"NARU_PORT_DIR"});
  ASSERT_TRUE(text.started());
  // The 60-second bound makes a hung child fail the test instead of blocking it.
  ASSERT_TRUE(text.Wait(std::chrono::seconds(60)));
  EXPECT_EQ(text.exitCode(), 0) << text.err;
  EXPECT_EQ(test::ChildProcess::Lines(text.out), kExpectedLines);
  // The slow FTDI adapter is named on standard error, with the rule that fixes it.
  EXPECT_NE(text.err.find("naructl: COM1 (/dev/ttyUSB0): the adapter holds received bytes for 16 ms"),
            std::string::npos)
      << text.err;

  // One JSON object per line. The first carries every field; the second has no latency timer, so
  // that key is left out.
  test::ChildProcess json({NARUCTL_PATH, "ports", "--json"}, {"NARU_PORT_DIR"});
  ASSERT_TRUE(json.started());
  ASSERT_TRUE(json.Wait(std::chrono::seconds(60)));
  const std::vector<std::string> lines = test::ChildProcess::Lines(json.out);
  ASSERT_EQ(lines.size(), kExpectedLines.size()) << json.out;
  EXPECT_EQ(lines[0],
            R"({"port":"COM1","device":"/dev/ttyUSB0","driver":"ftdi_sio","vendorId":"0403","productId":"6001",)"
            R"("vendor":"FTDI","product":"FT232R USB UART","serial":"A50285BI",)"
            R"("byPath":"/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0","latencyTimerMs":16})");
  EXPECT_EQ(lines[1].find("latencyTimerMs"), std::string::npos) << "a CH340 has no latency timer";
}

}  // namespace
}  // namespace naru
