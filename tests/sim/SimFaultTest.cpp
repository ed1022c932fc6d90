// Faults on demand: each kind spoils one matching answer, then the sensor is well again.
#include "SimFixture.h"
#include "link/Codes.h"
#include "sim/SimCommands.h"

namespace naru::sim {
namespace {

using namespace naru::test;

using SimFaultTest = SimFixture;

// Pairs a named fault with the check for whatever the host receives in answer to the one request
// that fault spoils; the name feeds SCOPED_TRACE, so a failure shows which kind broke.
struct FaultCase {
  const char* name;
  Fault fault;
  /// What the host receives for the spoiled fmt-32 read, given the clean answer.
  std::function<void(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& clean)> check;
};

// Aims a single fault at the sensor-type read, so the serial-ID exchange made while the fault is
// pending must come back untouched.
Fault Make(FaultKind kind) {
  Fault f;
  f.kind = kind;
  f.fmt = FMT_GET_SENSOR_TYPE;
  return f;
}

std::vector<FaultCase> Cases() {
  Fault truncate = Make(FaultKind::Truncate);
  // Keeps the first 3 bytes of the 5-byte clean answer, which is what the truncate check compares
  // against.
  truncate.truncateTo = 3;
  Fault noise = Make(FaultKind::Noise);
  noise.noise = {0xAA, 0x55};
  Fault delay = Make(FaultKind::Delay);
  // 30 ms is short next to kAnswerWait of 3000 ms, so a delayed answer must still arrive whole and
  // unchanged.
  delay.delay = std::chrono::milliseconds(30);
  return {
      {"checksum", Make(FaultKind::BadChecksum),
       [](const auto& got, const auto&) {
         ASSERT_EQ(got.size(), 5U);
         EXPECT_EQ(CheckResponse(got.data(), 1, FMT_GET_SENSOR_TYPE), FrameCheck::BadChecksum);
       }},
      {"wrongfmt", Make(FaultKind::WrongFmt),
       [](const auto& got, const auto&) {
         ASSERT_EQ(got.size(), 5U);
         EXPECT_EQ(CheckResponse(got.data(), 1, FMT_GET_SENSOR_TYPE), FrameCheck::WrongFmt);
       }},
      {"silence", Make(FaultKind::Silence), [](const auto& got, const auto&) { EXPECT_TRUE(got.empty()); }},
      {"truncate", truncate,
       [](const auto& got, const auto& clean) {
         EXPECT_EQ(got, std::vector<std::uint8_t>(clean.begin(), clean.begin() + 3));
       }},
      {"refuse (a read)", Make(FaultKind::Refuse), [](const auto& got, const auto&) { EXPECT_TRUE(got.empty()); }},
      {"noise", noise,
       [](const auto& got, const auto& clean) {
         std::vector<std::uint8_t> expected{0xAA, 0x55};
         expected.insert(expected.end(), clean.begin(), clean.end());
         EXPECT_EQ(got, expected);
       }},
      {"delay", delay, [](const auto& got, const auto& clean) { EXPECT_EQ(got, clean); }},
  };
}

TEST_F(SimFaultTest, EachKindSpoilsOneMatchingAnswer) {
  // The clean sensor-type answer is 5 bytes and the serial-ID answer 8; the serial answer also
  // marks where each spoiled exchange ends.
  const std::vector<std::uint8_t> clean = Answer(FMT_GET_SENSOR_TYPE, {2});
  const std::vector<std::uint8_t> serial = Answer(FMT_GET_SERIAL_ID, {0x4D, 0x3C, 0x2B, 0x1A});
  for (const FaultCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Each case's fault is used up by its own spoiled request, so every pass of the loop starts
    // with only the new fault pending.
    sensor_->InjectFault(c.fault);
    // Another fmt is not affected.
    EXPECT_EQ(Exchange(FMT_GET_SERIAL_ID, {}, serial.size()), serial);
    // The spoiled exchange, followed by a clean one: whatever arrives before the clean answer
    // belongs to the spoiled one.
    ASSERT_TRUE(client_->Send(Request(FMT_GET_SENSOR_TYPE)));
    // Both requests go out back to back, so only the serial answer that follows shows where the
    // spoiled answer stops.
    ASSERT_TRUE(client_->Send(Request(FMT_GET_SERIAL_ID)));
    std::vector<std::uint8_t> got;
    const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
    // Reads until the last 8 bytes (serial.size()) equal the serial answer or the deadline passes;
    // the size test keeps got.end() - 8 inside the buffer.
    while (!(got.size() >= serial.size() && std::equal(serial.begin(), serial.end(), got.end() - 8)) &&
           std::chrono::steady_clock::now() < deadline) {
      // Asks for one byte with a 100 ms wait, so the tail test runs after every byte and a silent
      // line still reaches the deadline check.
      const std::vector<std::uint8_t> more = client_->Receive(1, 100ms);
      got.insert(got.end(), more.begin(), more.end());
    }
    ASSERT_GE(got.size(), serial.size());
    // Dropping the serial answer leaves only the spoiled bytes; for silence or a refused read that
    // is an empty vector.
    got.resize(got.size() - serial.size());
    c.check(got, clean);
    // Used up: the next request is answered cleanly.
    EXPECT_EQ(Exchange(FMT_GET_SENSOR_TYPE, {}, clean.size()), clean);
  }
}

// Refuse on a write fmt: the sensor answers status 1, the pending authorization is spent anyway,
// and filterTime keeps its default of 10.
TEST_F(SimFaultTest, RefusedWriteHasNoEffectButUsesTheAuthorization) {
  Fault refuse;
  refuse.kind = FaultKind::Refuse;
  refuse.fmt = FMT_SET_FILTER_TIME;
  sensor_->InjectFault(refuse);
  ASSERT_EQ(Authorize(), 0);
  EXPECT_EQ(Write(FMT_SET_FILTER_TIME, {33}), 1);
  EXPECT_EQ(Write(FMT_SET_FILTER_TIME, {33}), 1);
  EXPECT_EQ(+sensor_->Records().params.transmission.filterTime, 10);
  // A fresh authorization lets the same write through, so the earlier refusal came from the fault
  // and not from the payload 33.
  ASSERT_EQ(Authorize(), 0);
  EXPECT_EQ(Write(FMT_SET_FILTER_TIME, {33}), 0);
  EXPECT_EQ(+sensor_->Records().params.transmission.filterTime, 33);
}

TEST_F(SimFaultTest, CountAndOrderAreKept) {
  Fault two;
  two.kind = FaultKind::Silence;
  two.count = 2;
  sensor_->InjectFault(two);  // any fmt, twice
  Fault then;
  then.kind = FaultKind::BadChecksum;
  // The checksum fault is queued behind the two-count silence and only applies once both silences
  // are spent.
  sensor_->InjectFault(then);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(client_->Send(Request(FMT_GET_SENSOR_TYPE)));
    // Waiting for the log to grow before the next send keeps the two silenced requests apart as
    // separate frames.
    ASSERT_TRUE(sensor_->WaitForFrames(static_cast<std::size_t>(i + 1), 5s));
  }
  // The third request meets the checksum fault queued behind the silences.
  const std::vector<std::uint8_t> spoiled = Exchange(FMT_GET_SENSOR_TYPE, {}, 5);
  ASSERT_EQ(spoiled.size(), 5U) << "the two silenced requests left nothing on the line";
  EXPECT_EQ(CheckResponse(spoiled.data(), 1, FMT_GET_SENSOR_TYPE), FrameCheck::BadChecksum);
  EXPECT_EQ(Exchange(FMT_GET_SENSOR_TYPE, {}, 5), Answer(FMT_GET_SENSOR_TYPE, {2}));
  const std::vector<LoggedFrame> log = sensor_->FrameLog();
  ASSERT_EQ(log.size(), 4U);
  EXPECT_FALSE(log[0].answered);
  EXPECT_FALSE(log[1].answered);
  EXPECT_TRUE(log[2].answered);
}

TEST_F(SimFaultTest, CommandsInjectAndClearFaults) {
  // Refused here: an unknown fault kind, fmt 300 beyond a byte, a count of 0, and an unknown
  // command word.
  EXPECT_FALSE(RunCommand(*sensor_, "fault bogus").ok);
  EXPECT_FALSE(RunCommand(*sensor_, "fault silence 300").ok);
  EXPECT_FALSE(RunCommand(*sensor_, "fault silence 32 0").ok);
  EXPECT_FALSE(RunCommand(*sensor_, "fault noise 32 1 50").ok) << "a time belongs only to a delay";
  EXPECT_FALSE(RunCommand(*sensor_, "frobnicate").ok);
  EXPECT_TRUE(RunCommand(*sensor_, "").ok);
  EXPECT_TRUE(RunCommand(*sensor_, "quit").quit);

  // The fmt may be given in hex: 0x20 is 32, the sensor-type read.
  ASSERT_TRUE(RunCommand(*sensor_, "fault checksum 0x20").ok);
  std::vector<std::uint8_t> answer = Exchange(FMT_GET_SENSOR_TYPE, {}, 5);
  ASSERT_EQ(answer.size(), 5U);
  EXPECT_EQ(CheckResponse(answer.data(), 1, FMT_GET_SENSOR_TYPE), FrameCheck::BadChecksum);

  ASSERT_TRUE(RunCommand(*sensor_, "fault wrongfmt any 5").ok);
  // clear drops the pending wrongfmt fault before any of its five counts is used.
  ASSERT_TRUE(RunCommand(*sensor_, "clear").ok);
  EXPECT_EQ(Exchange(FMT_GET_SENSOR_TYPE, {}, 5), Answer(FMT_GET_SENSOR_TYPE, {2}));

  ASSERT_TRUE(RunCommand(*sensor_, "baud 9600").ok);
  EXPECT_EQ(sensor_->LineSpeed(), 9600U);
  // The sensor now listens only at 9600, so the client must switch before the next exchange.
  ASSERT_TRUE(client_->SetSpeed(9600));
  EXPECT_EQ(Exchange(FMT_GET_SENSOR_TYPE, {}, 5), Answer(FMT_GET_SENSOR_TYPE, {2}));
}

}  // namespace
}  // namespace naru::sim
