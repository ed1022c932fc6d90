// Port lists as a user writes them, and the ports present in the port folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "link/PortList.h"
#include "tests/support/TempDir.h"

namespace naru {
namespace {

TEST(ParsePortList, ReadsNamesAndRangesIntoScanOrderEachPortOnce) {
  const struct {
    const char* text;
    std::vector<int> ports;
  } cases[] = {
      {"COM1", {1}},
      {"COM1,COM3-COM8", {1, 3, 4, 5, 6, 7, 8}},
      {"COM8,COM2", {2, 8}},                       // in scan order, not as written
      {"COM3-COM5,COM4,COM5-COM6", {3, 4, 5, 6}},  // overlaps count once
      {"COM7-COM7", {7}},
      {" COM1 , COM2 - COM3 ", {1, 2, 3}},  // spaces around items, as in a quoted list
      {"COM254-COM255", {254, 255}},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto ports = ParsePortList(c.text, error);
    ASSERT_TRUE(ports.has_value()) << "'" << c.text << "': " << error;
    EXPECT_EQ(*ports, c.ports) << c.text;
  }
}

TEST(ParsePortList, RefusesWhatIsNotAListOfPortsAndSaysWhy) {
  const char* cases[] = {
      "",      "COM1,", ",COM1",     "COM1,,COM2",     "COM0",      "COM256", "COM01", "com1",  "COM",        "1",
      "COM1-", "-COM3", "COM8-COM3", "COM1-COM2-COM3", "COM1;COM2", "COM 1",  "COM+1", "COM-1", "/dev/ttyS0", "COM3-8",
  };
  for (const char* text : cases) {
    std::string error;
    EXPECT_FALSE(ParsePortList(text, error).has_value()) << "'" << text << "'";
    EXPECT_FALSE(error.empty()) << "'" << text << "'";
  }
}

#ifndef _WIN32
// Symbolic links to POSIX devices.
TEST(PresentPorts, AreThePortsWhoseEntryLeadsToADevice) {
  test::TempDir dir;
  test::PortDirScope scope(dir.path());
  std::filesystem::create_symlink("/dev/null", dir.path() + "/COM2");
  std::filesystem::create_symlink("/dev/null", dir.path() + "/COM200");
  std::filesystem::create_symlink("/dev/naru-unplugged-adapter", dir.path() + "/COM3");  // leads nowhere
  std::filesystem::create_symlink("/dev/null", dir.path() + "/COM256");                  // no such port name
  std::filesystem::create_symlink("/dev/null", dir.path() + "/ttyUSB0");
  EXPECT_EQ(PresentPorts(), (std::vector<int>{2, 200}));
}
#endif

}  // namespace
}  // namespace naru
