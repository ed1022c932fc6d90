// The bootloader commands byte for byte against the simulated sensor's bootloader.
#include <gtest/gtest.h>

#include <filesystem>

#include "SimFirmwareFixture.h"
#include "firmware/core/UpgradeWorker.h"
#include "link/Codes.h"

namespace naru {
namespace {

using Bytes = std::vector<std::uint8_t>;
using sim::BootExchange;
using sim::BootFault;
using sim::BootFaultKind;
using sim::BootStage;

// Builds a write block in the bootloader's form: a count byte of size - 1, then the data. For 16
// bytes the count is 0x0F, for one byte 0x00. No checksum is appended here.
Bytes Block(const Bytes& data) {
  Bytes block(data.size() + 1);
  block[0] = static_cast<std::uint8_t>(data.size() - 1);
  for (std::size_t i = 0; i < data.size(); ++i) block[i + 1] = data[i];
  return block;
}

// XOR of all bytes, starting from 0xFF; every frame in WorkedBytes ends with it. One byte gives
// its complement: {0x43} yields 0xFF ^ 0x43 = 0xBC. The address bytes 00 28 00 08 XOR to 0x20, so
// they get 0xFF ^ 0x20 = 0xDF.
std::uint8_t Checksum(const Bytes& bytes) {
  std::uint8_t x = 0xFF;
  for (const auto b : bytes) x = static_cast<std::uint8_t>(x ^ b);
  return x;
}

class BootloaderTest : public test::SimFirmwareFixture {};

TEST_F(BootloaderTest, InitFwModeSendsTheRequestAndReopensAt115200) {
  ASSERT_EQ(link.bootloaderEntered.load(), 0);
  // InitFwMode returns 1 and raises the link's bootloaderEntered flag once the sensor has
  // confirmed and the port is reopened. Each failure case below leaves the flag at 0.
  ASSERT_EQ(link.sensor.InitFwMode(link.bootloaderEntered), 1);
  EXPECT_EQ(link.bootloaderEntered.load(), 1);
  EXPECT_TRUE(SimInBootloader(true));
  const auto frames = sim->FrameLog();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].fmt, FMT_ENTER_BOOTLOADER);
  EXPECT_EQ(frames[0].bytes.size(), 4u) << "no payload";
  EXPECT_EQ(frames[0].lineSpeed, 19200u) << "sent at the sensor's own speed";
  EXPECT_TRUE(link.sensor.IsOpen());
  EXPECT_EQ(TraceWithoutTransactions(), std::vector<std::string>{});
  // The bootloader hears the host: the port now runs at its speed.
  EXPECT_EQ(link.sensor.Go(APPLICATION_START_ADDRESS), 1);
}

TEST_F(BootloaderTest, InitFwModeFailures) {
  // The application does not confirm the request.
  sim::Fault silence;
  silence.kind = sim::FaultKind::Silence;
  silence.fmt = FMT_ENTER_BOOTLOADER;
  // One Silence fault on FMT_ENTER_BOOTLOADER. The next case sees the sensor confirm again, so it
  // covers this request only.
  sim->InjectFault(silence);
  EXPECT_EQ(link.sensor.InitFwMode(link.bootloaderEntered), 0);
  EXPECT_TRUE(trace.Has("ERROR: No response from COM or invalid response \r\n"));
  EXPECT_EQ(link.bootloaderEntered.load(), 0);
  EXPECT_TRUE(SimInBootloader(false));

  // The port cannot be opened again under its name.
  trace.Clear();
  // Deleting COM1 from the port directory makes the host's reopen fail after the sensor has
  // already switched, so the two sides now disagree.
  std::filesystem::remove(std::filesystem::path(dir.path()) / "COM1");
  EXPECT_EQ(link.sensor.InitFwMode(link.bootloaderEntered), 0);
  EXPECT_TRUE(trace.Has("ERROR: Could not open the current COM Port \r\n"));
  EXPECT_EQ(link.bootloaderEntered.load(), 0);
  EXPECT_TRUE(SimInBootloader(true)) << "the sensor had confirmed the request";

  // The port is closed now: the request cannot go out.
  trace.Clear();
  // A request that cannot be written is reported with the same text as one that goes unanswered.
  EXPECT_EQ(link.sensor.InitFwMode(link.bootloaderEntered), 0);
  EXPECT_TRUE(trace.Has("ERROR: No response from COM or invalid response \r\n"));
}

TEST_F(BootloaderTest, InitFwModeWithoutPortNameStopsAfterTheRequest) {
  SensorLink other;  // never scanned: no port name
  // The fixture's link lets go of COM1 so the unscanned link can open it itself.
  link.sensor.ClosePort();
  ASSERT_EQ(other.sensor.OpenPort("COM1"), 1);
  ASSERT_EQ(other.sensor.port().SetSettings("19200,n,8,1"), 1);
  // The sensor confirms and switches, but with no port name to reopen the host returns 0 without
  // either error line.
  EXPECT_EQ(other.sensor.InitFwMode(other.bootloaderEntered), 0);
  EXPECT_EQ(other.bootloaderEntered.load(), 0);
  EXPECT_TRUE(SimInBootloader(true)) << "the sensor confirmed and switched; the host did not";
  EXPECT_FALSE(trace.Has("ERROR: No response from COM or invalid response \r\n"));
  EXPECT_FALSE(trace.Has("ERROR: Could not open the current COM Port \r\n"));
}

TEST_F(BootloaderTest, WorkedBytes) {
  EnterBootloader();
  // Erase, 12 pages; erase, 20 pages; global erase.
  ASSERT_EQ(link.sensor.EraseMemory(BuildEraseRequest(ERASE_MODE_PAGES, 1)), 1);
  ASSERT_EQ(link.sensor.EraseMemory(BuildEraseRequest(ERASE_MODE_PAGES, 2)), 1);
  ASSERT_EQ(link.sensor.EraseMemory(BuildEraseRequest(ERASE_MODE_GLOBAL, 1)), 1);
  // Write 16 bytes at 0x08002800, one byte at 0x08002C00, then Go.
  Bytes data16;
  for (int i = 0; i < 16; ++i) data16.push_back(static_cast<std::uint8_t>(0xA0 + i));
  ASSERT_EQ(link.sensor.WriteMemory(0x08002800, Block(data16)), 1);
  ASSERT_EQ(link.sensor.WriteMemory(0x08002C00, Block({0x5A})), 1);
  ASSERT_EQ(link.sensor.Go(0x08002800), 1);

  // Count byte 0x0B (12 - 1), then pages 0 to 11, then 0xF4. Pages 0 to 11 XOR to 0, which leaves
  // 0x0B, and 0xFF ^ 0x0B = 0xF4.
  Bytes pages12{0x0B, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0xF4};
  // For 20 pages the count is 0x13. Pages 0 to 0x13 XOR to 0, so the checksum is 0xFF ^ 0x13 =
  // 0xEC.
  Bytes pages20{0x13};
  for (std::uint8_t p = 0; p <= 0x13; ++p) pages20.push_back(p);
  pages20.push_back(0xEC);
  Bytes block16 = Block(data16);
  block16.push_back(Checksum(block16));  // 0xFF ^ 0x0F ^ the 16 data bytes
  const Bytes ack{0x79};
  // Each exchange pairs what the host sent with the reply. A command byte and its complement come
  // first, then the argument frame, and each is acknowledged. Addresses go least significant byte
  // first: 0x08002800 is sent as 00 28 00 08. The global erase sends FF 00 after the erase
  // command.
  const std::vector<BootExchange> expected = {
      {{0x43, 0xBC}, ack},
      {pages12, ack},
      {{0x43, 0xBC}, ack},
      {pages20, ack},
      {{0x43, 0xBC}, ack},
      {{0xFF, 0x00}, ack},
      {{0x31, 0xCE}, ack},
      {{0x00, 0x28, 0x00, 0x08, 0xDF}, ack},
      {block16, ack},
      // A one-byte block goes out as 00, the byte and the byte's complement.
      {{0x31, 0xCE}, ack},
      {{0x00, 0x2C, 0x00, 0x08, 0xDB}, ack},
      {{0x00, 0x5A, 0xA5}, ack},
      {{0x21, 0xDE}, ack},
      {{0x00, 0x28, 0x00, 0x08, 0xDF}, ack},
  };
  const auto log = sim->Bootloader().Log();
  ASSERT_EQ(log.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(log[i].host, expected[i].host) << "exchange " << i;
    EXPECT_EQ(log[i].reply, expected[i].reply) << "exchange " << i;
  }
  EXPECT_EQ(sim->Bootloader().ReadFlash(0x08002800, 16), data16);
  // The second byte was never written and reads 0xFF after the global erase.
  EXPECT_EQ(sim->Bootloader().ReadFlash(0x08002C00, 2), (Bytes{0x5A, 0xFF}));
  EXPECT_EQ(sim->Bootloader().GoCount(), 1);
  EXPECT_TRUE(SimInBootloader(false)) << "Go hands the sensor back to its application";
  // Of the seven commands, only Go leaves a trace line outside the transactions.
  EXPECT_EQ(TraceWithoutTransactions(), std::vector<std::string>{"Go cmd \r\n"});
}

// One failing command: the fault injected into the simulated bootloader, the command run against
// it, and the trace lines it must leave, in order.
struct CommandFailure {
  const char* name;
  BootFault fault;
  // A plain function pointer, so the cases stay a constant aggregate array.
  int (*run)(CSensor&);
  std::vector<std::string> trace;  // the command's own lines, WaitAck's "Read timeout error" included
};

// The single byte 0x42 in block form, where count byte 0 means one byte.
int WriteOne(CSensor& s) { return s.WriteMemory(0x08002800, Bytes{0x00, 0x42}); }
int ErasePages(CSensor& s) { return s.EraseMemory(BuildEraseRequest(ERASE_MODE_PAGES, 0)); }
int EraseAll(CSensor& s) { return s.EraseMemory(BuildEraseRequest(ERASE_MODE_GLOBAL, 0)); }
int GoStart(CSensor& s) { return s.Go(APPLICATION_START_ADDRESS); }

TEST_F(BootloaderTest, RefusalsAndSilenceFailTheCommandWithItsTraceLine) {
  const std::string noAck = "Could not receive ACK or NACK\r\n", timeout = "Read timeout error \r\n";
  const std::string addr = "ERROR: Write start addr: could not receive ACK or NACK\r\n";
  // A Silence fault puts WaitAck's timeout line ahead of the command's own line. Go writes its Go
  // cmd line before anything is sent. A refused erase argument gives the same line as a refused
  // command.
  const CommandFailure cases[] = {
      {"write: command refused", {BootStage::Command, BootFaultKind::Nack, 0x31}, WriteOne, {noAck}},
      {"write: command unanswered", {BootStage::Command, BootFaultKind::Silence, 0x31}, WriteOne, {timeout, noAck}},
      {"write: address refused", {BootStage::Address, BootFaultKind::Nack, 0x31}, WriteOne, {addr}},
      {"write: address unanswered", {BootStage::Address, BootFaultKind::Silence, 0x31}, WriteOne, {timeout, addr}},
      {"write: block refused",
       {BootStage::Write, BootFaultKind::Nack},
       WriteOne,
       {"ERROR: wait ACK of write cmd \r\n"}},
      {"erase: command refused", {BootStage::Command, BootFaultKind::Nack, 0x43}, ErasePages, {noAck}},
      {"erase: pages refused", {BootStage::Erase, BootFaultKind::Nack}, ErasePages, {noAck}},
      {"erase: global erase refused", {BootStage::Erase, BootFaultKind::Nack}, EraseAll, {noAck}},
      {"go: command refused", {BootStage::Command, BootFaultKind::Nack, 0x21}, GoStart, {"Go cmd \r\n", noAck}},
      {"go: address unanswered",
       {BootStage::Address, BootFaultKind::Silence, 0x21},
       GoStart,
       {"Go cmd \r\n", timeout, addr}},
  };
  EnterBootloader();
  for (const auto& c : cases) {
    // Each case injects one fault and clears the trace, so each expectation sees only that
    // command's lines.
    sim->Bootloader().InjectFault(c.fault);
    trace.Clear();
    EXPECT_EQ(c.run(link.sensor), 0) << c.name;
    EXPECT_EQ(TraceWithoutTransactions(), c.trace) << c.name;
    // A failed command leaves the sensor in its bootloader, so the next case runs without entering
    // it again.
    EXPECT_TRUE(SimInBootloader(true)) << c.name;
  }
  // After all that, the next command goes through: each command starts with a clean line.
  EXPECT_EQ(WriteOne(link.sensor), 1);
  EXPECT_EQ(sim->Bootloader().ReadFlash(0x08002800, 1), Bytes{0x42});
}

TEST_F(BootloaderTest, CommandsOnAClosedPortCannotBeSent) {
  EnterBootloader();
  // With the port closed every send fails, yet Go still logs its Go cmd line before the send
  // fails.
  link.sensor.ClosePort();
  EXPECT_EQ(WriteOne(link.sensor), 0);
  EXPECT_EQ(ErasePages(link.sensor), 0);
  EXPECT_EQ(GoStart(link.sensor), 0);
  EXPECT_EQ(TraceWithoutTransactions(), (std::vector<std::string>{"Could not send cmd \r\n", "Could not send cmd \r\n",
                                                                  "Go cmd \r\n", "Could not send cmd \r\n"}));
}

// None of these reaches the line, since the bootloader's log stays empty. The count byte is
// checked against the data before sending, and an empty request is refused.
TEST_F(BootloaderTest, MalformedRequestsAreRefusedBeforeTheLine) {
  EnterBootloader();
  EXPECT_EQ(link.sensor.EraseMemory(Bytes{}), 0);
  EXPECT_EQ(link.sensor.EraseMemory(Bytes{0x05, 0x00, 0x01}), 0);        // says 6 pages, holds 2
  EXPECT_EQ(link.sensor.WriteMemory(0x08002800, Bytes{0x0F, 0x01}), 0);  // says 16 bytes, holds 1
  EXPECT_EQ(link.sensor.WriteMemory(0x08002800, Bytes{}), 0);
  EXPECT_TRUE(sim->Bootloader().Log().empty());
}

TEST_F(BootloaderTest, FlashTakesWritesOnlyWhereErasedAndInsideTheApplication) {
  EnterBootloader();
  // Zeros over the area stand for flash that is not erased, so the first write is refused until
  // the pages are erased.
  sim->Bootloader().FillFlash(0x08002800, Bytes(32, 0x00));  // an old application
  EXPECT_EQ(link.sensor.WriteMemory(0x08002800, Block({1, 2})), 0) << "not erased";
  ASSERT_EQ(ErasePages(link.sensor), 1);
  EXPECT_EQ(link.sensor.WriteMemory(0x08002800, Block({1, 2})), 1);
  // Rewriting identical bytes is accepted. {1, 3} over {1, 2} is refused because its second byte
  // differs from flash that is no longer erased.
  EXPECT_EQ(link.sensor.WriteMemory(0x08002800, Block({1, 2})), 1) << "the same bytes again";
  EXPECT_EQ(link.sensor.WriteMemory(0x08002800, Block({1, 3})), 0);
  EXPECT_EQ(link.sensor.WriteMemory(0x08000000, Block({1})), 0) << "the bootloader's own area";
  EXPECT_EQ(link.sensor.WriteMemory(0x08020000, Block({1})), 0) << "past the end of flash";
}

}  // namespace
}  // namespace naru
