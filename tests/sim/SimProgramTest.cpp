// The naru-sim program as a user runs it: published line, commands on standard input, clean exit.
#include <signal.h>

#include <filesystem>
#include <fstream>

#include "SimFixture.h"
#include "link/Codes.h"
#include "tests/support/ChildProcess.h"

namespace naru::sim {
namespace {

using namespace naru::test;

/// naru-sim in a child process, taking commands on its standard input.
class SimProgram : public ChildProcess {
 public:
  // Runs the program with a piped standard input, so the test can feed it command lines.
  explicit SimProgram(std::vector<std::string> args) : ChildProcess(WithProgram(std::move(args)), {}, Input::Pipe) {}

 private:
  static std::vector<std::string> WithProgram(std::vector<std::string> args) {
    // The program path goes first, as argv[0], ahead of the test's options.
    args.insert(args.begin(), NARU_SIM_PROGRAM);
    return args;
  }
};

TEST(SimProgram, PublishesTakesCommandsAndCleansUpOnSignal) {
  TempDir dir;
  const std::string ports = dir.path() + "/ports";
  const std::string dump = dir.path() + "/state.txt";
  // The serial 0badf00d is checked later on the wire, as the little-endian bytes 0D F0 AD 0B, and
  // in the dumped state.
  SimProgram program({"--port-dir", ports, "--port", "6", "--baud", "38400", "--no-animate", "--serial", "0badf00d",
                      "--type", "3", "--dump", dump});
  ASSERT_TRUE(program.started());
  // The first output line is the banner naming the published port, its pseudo-terminal and the
  // speed.
  const std::string banner = program.ReadLine(5s);
  EXPECT_NE(banner.find("COM6 -> /dev/pts/"), std::string::npos) << banner;
  EXPECT_NE(banner.find("at 38400 bit/s in " + ports), std::string::npos) << banner;

  PtyClient client(ports + "/COM6");
  ASSERT_TRUE(client.ok());
  ASSERT_TRUE(client.SetSpeed(38400));
  ASSERT_TRUE(client.Send(Request(FMT_GET_SERIAL_ID)));
  EXPECT_EQ(client.Receive(8, 3s), Answer(FMT_GET_SERIAL_ID, {0x0D, 0xF0, 0xAD, 0x0B}));

  ASSERT_TRUE(program.WriteLine("fault wrongfmt 32"));
  // The program echoes each accepted fault; waiting for the echo puts the fault in place before
  // the request goes out.
  EXPECT_NE(program.ReadLine(5s).find("fault wrongfmt on fmt 32"), std::string::npos);
  ASSERT_TRUE(client.Send(Request(FMT_GET_SENSOR_TYPE)));
  const std::vector<std::uint8_t> spoiled = client.Receive(5, 3s);
  ASSERT_EQ(spoiled.size(), 5U);
  EXPECT_EQ(CheckResponse(spoiled.data(), 1, FMT_GET_SENSOR_TYPE), FrameCheck::WrongFmt);
  ASSERT_TRUE(client.Send(Request(FMT_GET_SENSOR_TYPE)));
  EXPECT_EQ(client.Receive(5, 3s), Answer(FMT_GET_SENSOR_TYPE, {3}));

  // SIGINT must end the program with status 0, remove the COM6 link and write the state to the
  // --dump file.
  EXPECT_EQ(program.Stop(SIGINT), 0);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(ports + "/COM6")));
  SimSensor loaded(SimOptions{});
  std::string text;
  std::string error;
  {
    std::ifstream in(dump);
    ASSERT_TRUE(in.good());
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  // A fresh sensor parses the dump, showing that the serial and speed given on the command line
  // were kept.
  ASSERT_TRUE(loaded.LoadState(text, &error)) << error;
  EXPECT_EQ(+loaded.Records().params.device.serialId, 0x0BADF00DU);
  EXPECT_EQ(+loaded.Records().params.device.sensorBaudRate, 38400U);
}

TEST(SimProgram, QuitCommandEndsItAndBadOptionsAreRefused) {
  TempDir dir;
  {
    SimProgram program({"--port-dir", dir.path(), "--no-animate"});
    // Without --port the link is COM3; the banner line shows publishing is done before the link is
    // checked.
    ASSERT_FALSE(program.ReadLine(5s).empty());
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() + "/COM3"));
    ASSERT_TRUE(program.WriteLine("quit"));
    // quit alone must remove the link; the later Stop only collects the exit status.
    EXPECT_TRUE(
        WaitUntil([&] { return !std::filesystem::exists(std::filesystem::symlink_status(dir.path() + "/COM3")); }));
    EXPECT_EQ(program.Stop(SIGTERM), 0);
  }
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"--port", "0"},
                                              {"--baud", "fast"},
                                              {"--frobnicate"},
                                              {"--password", "much-too-long"},
                                              {"--state", dir.path() + "/missing"}}) {
    std::vector<std::string> args{"--port-dir", dir.path()};
    args.insert(args.end(), bad.begin(), bad.end());
    SimProgram program(args);
    EXPECT_TRUE(program.ReadLine(5s).empty()) << bad[0];  // ends without publishing anything
    // Refused options end with status 2, while a --state file that cannot be read ends with 1.
    EXPECT_EQ(program.Stop(0), 2 - (bad[0] == "--state" ? 1 : 0)) << bad[0];
  }
}

}  // namespace
}  // namespace naru::sim
