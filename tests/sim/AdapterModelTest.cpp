// The adapter model's receive buffer from memory (what goes to the program, and when), its latency
// file, and the commands that change the model of a running sensor.
#include <gtest/gtest.h>

#include <fstream>

#include "sim/AdapterModel.h"
#include "sim/SimCommands.h"
#include "sim/SimSensor.h"
#include "tests/support/TempDir.h"

namespace naru::sim {
namespace {

using namespace std::chrono_literals;
using Clock = HeldBytes::Clock;
using Bytes = std::vector<std::uint8_t>;

TEST(HeldBytes, AShortAnswerWaitsForTheTimerAndAFullPacketGoesAtOnce) {
  const Clock::time_point t0{};
  HeldBytes held;
  // An acknowledgement: held the whole 16 ms.
  held.Push(Bytes{0x79}.data(), 1, t0, 0ms, 16ms);
  EXPECT_TRUE(held.TakeDue(t0 + 15ms).empty());
  EXPECT_EQ(held.NextEvent(), t0 + 16ms);
  EXPECT_EQ(held.TakeDue(t0 + 16ms), Bytes{0x79});
  EXPECT_TRUE(held.Empty());
  EXPECT_FALSE(held.NextEvent().has_value());

  // 70 bytes arriving one per 0.1 ms: the first 62 go as a packet once the 62nd is in, the other 8
  // wait for the timer, which started again with that packet.
  Bytes answer(70);
  for (std::size_t i = 0; i < answer.size(); ++i) answer[i] = static_cast<std::uint8_t>(i);
  held.Push(answer.data(), answer.size(), t0, 100us, 16ms);
  EXPECT_TRUE(held.TakeDue(t0 + 6ms).empty());
  const Clock::time_point packetIn = t0 + 61 * 100us;
  EXPECT_EQ(held.NextEvent(), packetIn);
  const Bytes packet = held.TakeDue(packetIn);
  ASSERT_EQ(packet.size(), kAdapterPacket);
  EXPECT_EQ(packet.front(), 0);
  EXPECT_TRUE(held.TakeDue(packetIn + 15ms).empty());
  EXPECT_EQ(held.TakeDue(packetIn + 16ms).size(), 8u);
}

TEST(HeldBytes, TheLatencyComesFromTheFileWhileItHoldsANumber) {
  test::TempDir dir;
  AdapterOptions options;
  options.latencyMs = 16;
  options.latencyFile = dir.File("latency_timer");
  EXPECT_EQ(AdapterLatency(options), 16ms) << "no file yet";
  for (const auto& [text, expected] : std::vector<std::pair<std::string, std::chrono::milliseconds>>{
           {"1\n", 1ms}, {"16\n", 16ms}, {"2", 2ms}, {"x\n", 16ms}, {"300\n", 16ms}}) {
    std::ofstream(options.latencyFile) << text;
    EXPECT_EQ(AdapterLatency(options), expected) << text;
  }
}

TEST(AdapterCommands, ChangeTheModelOfARunningSensor) {
  test::TempDir dir;
  SimSensor sensor(SimOptions{dir.path(), 1, 19200});
  EXPECT_TRUE(RunCommand(sensor, "adapter echo on").ok);
  EXPECT_TRUE(RunCommand(sensor, "adapter lose 1").ok);
  EXPECT_TRUE(RunCommand(sensor, "adapter latency 16").ok);
  AdapterOptions a = sensor.Adapter();
  EXPECT_TRUE(a.echo);
  EXPECT_EQ(a.lostAnswerBytes, 1);
  EXPECT_EQ(a.latencyMs, 16u);
  EXPECT_TRUE(RunCommand(sensor, "adapter latency " + dir.File("latency_timer")).ok);
  EXPECT_EQ(sensor.Adapter().latencyFile, dir.File("latency_timer"));
  EXPECT_TRUE(RunCommand(sensor, "adapter echo off").ok);
  EXPECT_FALSE(sensor.Adapter().echo);
  for (const char* bad : {"adapter echo maybe", "adapter lose -1", "adapter lose 65", "adapter latency 256",
                          "adapter latency fast", "adapter spin on"}) {
    EXPECT_FALSE(RunCommand(sensor, bad).ok) << bad;
  }
  EXPECT_NE(RunCommand(sensor, "adapter").message.find("echo off"), std::string::npos);
}

}  // namespace
}  // namespace naru::sim
