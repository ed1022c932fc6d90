// The simulated bootloader's side of the protocol, byte by byte, without a line in between.
#include <gtest/gtest.h>

#include <chrono>

#include "sim/SimBootloader.h"

namespace naru::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Feeds bytes straight into a simulated bootloader and checks the bytes it sends back, the flash
// it leaves and the faults it applies. Feed clears the captured reply, passes the bytes on and
// returns only what this call produced, while the bootloader keeps its protocol state between
// calls, so a command acked in one Feed waits for its address in the next. Flash, faults, the log
// and the last Go address live in the shared state object, which the tests read directly.
class SimBootloaderTest : public ::testing::Test {
 protected:
  Bytes Feed(const Bytes& bytes) {
    sent_.clear();
    boot_.OnBytes(bytes.data(), bytes.size());
    return sent_;
  }
  Bytes sent_;
  std::shared_ptr<SimBootloaderState> state_ = std::make_shared<SimBootloaderState>();
  SimBootloader boot_{[this](const std::uint8_t* d, std::size_t n, std::chrono::steady_clock::time_point) {
                        sent_.insert(sent_.end(), d, d + n);
                      },
                      state_};
};

TEST_F(SimBootloaderTest, RefusesWhatIsMalformed) {
  const Bytes ack{0x79}, nack{0x1F};
  // The second byte must be the first XOR 0xFF: 0x31 takes 0xCE, so 0xCF is refused.
  EXPECT_EQ(Feed({0x31, 0xCF}), nack) << "wrong complement";
  EXPECT_EQ(Feed({0x11, 0xEE}), nack) << "unknown command";
  EXPECT_EQ(Feed({0x31, 0xCE}), ack);
  EXPECT_EQ(Feed({0x00, 0x28, 0x00, 0x08, 0xDE}), nack) << "address checksum";
  // The address bytes come highest byte first, 00 28 00 08 giving 0x08002800, as LastGoAddress
  // confirms after the Go below.
  EXPECT_EQ(Feed({0x31, 0xCE, 0x00, 0x28, 0x00, 0x08, 0xDF}), (Bytes{0x79, 0x79}));
  EXPECT_EQ(Feed({0x01, 0x11, 0x22, 0x00}), nack) << "data checksum";
  EXPECT_EQ(state_->ReadFlash(0x08002800, 2), (Bytes{0xFF, 0xFF}));
  EXPECT_EQ(Feed({0x43, 0xBC, 0x00, 0x40, 0xBF}), (Bytes{0x79, 0x1F})) << "page 64 lies past the flash";
  EXPECT_EQ(Feed({0x43, 0xBC, 0xFF, 0x01}), (Bytes{0x79, 0x1F})) << "global erase is FF 00";
  EXPECT_EQ(Feed({0x21, 0xDE, 0x00, 0x28, 0x00, 0x08, 0xDF}), (Bytes{0x79, 0x79}));
  EXPECT_TRUE(boot_.WantsExit());
  EXPECT_EQ(state_->LastGoAddress(), 0x08002800u);
  EXPECT_EQ(Feed({0x31, 0xCE}), Bytes{}) << "after Go the application runs";
}

TEST_F(SimBootloaderTest, PageEraseClearsItsPagesOnly) {
  const auto& g = state_->Geometry();
  state_->FillFlash(g.base, Bytes(g.size, 0x00));
  // Page 1 starts one page above appStart, so the byte just below it keeps 0x00 and the byte just
  // above page 2's start keeps 0x00 too.
  EXPECT_EQ(Feed({0x43, 0xBC, 0x00, 0x01, 0xFE}), (Bytes{0x79, 0x79}));  // page 1 only
  EXPECT_EQ(state_->ReadFlash(g.appStart + g.pageSize - 1, 2), (Bytes{0x00, 0xFF}));
  EXPECT_EQ(state_->ReadFlash(g.appStart + 2 * g.pageSize - 1, 2), (Bytes{0xFF, 0x00}));
  EXPECT_EQ(Feed({0x43, 0xBC, 0xFF, 0x00}), (Bytes{0x79, 0x79}));
  EXPECT_EQ(state_->ReadFlash(g.appStart - 1, 2), (Bytes{0x00, 0xFF})) << "the bootloader's area stays";
  EXPECT_EQ(state_->ReadFlash(g.base + g.size - 1, 1), Bytes{0xFF});
}

TEST_F(SimBootloaderTest, FaultsStrikeTheirStageAndCommandOnly) {
  state_->InjectFault({BootStage::Command, BootFaultKind::Nack, 0x43, 1});
  state_->InjectFault({BootStage::Write, BootFaultKind::Silence, -1, 1});
  // The erase fault waits for command 0x43 and the write fault matches any command, so this
  // exchange passes untouched.
  EXPECT_EQ(Feed({0x31, 0xCE, 0x00, 0x28, 0x00, 0x08, 0xDF}), (Bytes{0x79, 0x79})) << "not an erase";
  EXPECT_EQ(Feed({0x00, 0x42, 0xBD}), Bytes{}) << "the write goes unanswered and is not done";
  EXPECT_EQ(state_->ReadFlash(0x08002800, 1), Bytes{0xFF});
  EXPECT_EQ(Feed({0x43, 0xBC}), Bytes{0x1F});
  EXPECT_EQ(Feed({0x43, 0xBC}), Bytes{0x79}) << "spent after one";
  const auto log = state_->Log();
  // Five entries: the command and address of the first exchange, the silent write, then the two
  // erase commands.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[2].host, (Bytes{0x00, 0x42, 0xBD}));
  EXPECT_TRUE(log[2].reply.empty());
}

}  // namespace
}  // namespace naru::sim
