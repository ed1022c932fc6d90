// The receive step from memory: the answer found behind an echo, behind noise, without its start
// byte; an echo never taken for an answer; and the bootloader's reply behind the echo of a message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/AnswerSearch.h"
#include "link/Crc8.h"
#include "link/Frame.h"

namespace naru {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Result = AnswerSearch::Result;

Bytes Frame(std::uint8_t fmt, const Bytes& payload, std::uint8_t address = BROADCAST_ADDRESS) {
  Bytes f{FRAME_START, address, fmt};
  f.insert(f.end(), payload.begin(), payload.end());
  f.push_back(Crc8(f.data(), f.size()));
  return f;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

Bytes Tail(const Bytes& b, std::size_t from) { return {b.begin() + static_cast<std::ptrdiff_t>(from), b.end()}; }

constexpr std::uint8_t kRead = 0x23;
constexpr std::uint8_t kWrite = 0x0B;

// A read of three payload bytes and a write of one, with the answers they get.
const Bytes kReadRequest = Frame(kRead, {});
const Bytes kReadAnswer = Frame(kRead, {0x10, 0x31, 0x20}, 0xAA);
const Bytes kWriteRequest = Frame(kWrite, {0x00});
const Bytes kWriteAnswer = Frame(kWrite, {0x00});  // status 0 for a value 0: the request's very bytes

TEST(AnswerSearch, FindsTheAnswerWhereverTheLineLeftIt) {
  const Bytes badChecksum = [] {
    Bytes b = kReadAnswer;
    b.back() ^= 0x01;
    return b;
  }();
  const struct Case {
    const char* name;
    Bytes received;
    LineEcho echo;
    std::size_t begin;
    bool restored;
    bool echoed;
  } cases[] = {
      {"plain answer", kReadAnswer, LineEcho::Unknown, 0, false, false},
      {"behind the echo", Join({kReadRequest, kReadAnswer}), LineEcho::Unknown, 4, false, true},
      {"behind the echo, line known to echo", Join({kReadRequest, kReadAnswer}), LineEcho::Echoes, 4, false, true},
      {"behind the echo, line thought quiet", Join({kReadRequest, kReadAnswer}), LineEcho::Quiet, 4, false, true},
      {"plain answer on a line thought to echo", kReadAnswer, LineEcho::Echoes, 0, false, false},
      {"behind noise", Join({{0x00, 0x5A, 0xA5}, kReadAnswer}), LineEcho::Unknown, 3, false, false},
      {"behind noise that holds a start byte", Join({{0x31, 0x31, 0x02}, kReadAnswer}), LineEcho::Unknown, 3, false,
       false},
      {"behind a bad frame", Join({badChecksum, kReadAnswer}), LineEcho::Quiet, badChecksum.size(), false, false},
      {"behind echo and noise", Join({kReadRequest, {0xFE}, kReadAnswer}), LineEcho::Echoes, 5, false, true},
      {"start byte lost", Tail(kReadAnswer, 1), LineEcho::Unknown, 0, true, false},
      {"start byte lost behind the echo", Join({kReadRequest, Tail(kReadAnswer, 1)}), LineEcho::Echoes, 4, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Found as soon as the answer is whole, without waiting for the line to go quiet.
    const AnswerSearch s = FindAnswer(c.received, kReadRequest, 3, kRead, c.echo, false);
    ASSERT_EQ(s.result, Result::Found);
    EXPECT_EQ(s.begin, c.begin);
    EXPECT_EQ(s.startRestored, c.restored);
    EXPECT_EQ(s.echoed, c.echoed);
    // One byte short, it is not there yet.
    const Bytes shorter(c.received.begin(), c.received.end() - 1);
    EXPECT_EQ(FindAnswer(shorter, kReadRequest, 3, kRead, c.echo, false).result, Result::NeedMore);
  }
}

TEST(AnswerSearch, NamesWhyNothingWasAnAnswerOnceTheLineIsQuiet) {
  Bytes badChecksum = kReadAnswer;
  badChecksum.back() ^= 0x01;
  Bytes wrongFmt = Frame(kRead + 1, {0x10, 0x31, 0x20});
  const struct Case {
    const char* name;
    Bytes received;
    Result quiet;
  } cases[] = {
      {"nothing", {}, Result::NoAnswer},
      {"the echo alone", kReadRequest, Result::NoAnswer},
      {"an answer cut short", Bytes(kReadAnswer.begin(), kReadAnswer.end() - 1), Result::NoAnswer},
      {"noise as long as the answer", {0x00, 0x5A, 0xA5, 0x77, 0x12, 0x13, 0x14}, Result::BadChecksum},
      {"noise shorter than the answer", {0x00, 0x5A, 0xA5}, Result::NoAnswer},
      {"a bad checksum", badChecksum, Result::BadChecksum},
      {"a bad checksum behind the echo", Join({kReadRequest, badChecksum}), Result::BadChecksum},
      {"a wrong fmt", wrongFmt, Result::WrongFmt},
      {"two start bytes lost", Tail(kReadAnswer, 2), Result::NoAnswer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const LineEcho echo : {LineEcho::Unknown, LineEcho::Echoes, LineEcho::Quiet}) {
      EXPECT_NE(FindAnswer(c.received, kReadRequest, 3, kRead, echo, false).result, Result::Found);
      EXPECT_EQ(FindAnswer(c.received, kReadRequest, 3, kRead, echo, true).result, c.quiet);
    }
  }
}

// A write of one byte whose answer is byte for byte its request: on an echoing line with a silent
// sensor the echo alone looks like an accepting answer, and must never pass for one.
TEST(AnswerSearch, AnEchoIsNeverTakenForTheAnswerItLooksLike) {
  ASSERT_EQ(kWriteRequest, kWriteAnswer);
  // Known to echo, or not known: the echo alone is no answer, however long the line stays quiet.
  for (const LineEcho echo : {LineEcho::Echoes, LineEcho::Unknown}) {
    EXPECT_EQ(FindAnswer(kWriteRequest, kWriteRequest, 1, kWrite, echo, false).result, Result::NeedMore);
    EXPECT_EQ(FindAnswer(kWriteRequest, kWriteRequest, 1, kWrite, echo, true).result, Result::NoAnswer);
    const AnswerSearch both = FindAnswer(Join({kWriteRequest, kWriteAnswer}), kWriteRequest, 1, kWrite, echo, false);
    EXPECT_EQ(both.result, Result::Found);
    EXPECT_EQ(both.begin, kWriteRequest.size());
  }
  // A line known not to echo takes it at once.
  const AnswerSearch quiet = FindAnswer(kWriteAnswer, kWriteRequest, 1, kWrite, LineEcho::Quiet, false);
  EXPECT_EQ(quiet.result, Result::Found);
  EXPECT_EQ(quiet.begin, 0u);
}

// A read answer whose first payload byte happens to be the request's checksum begins with the
// whole request. Where the line may echo, that is taken only once the line is quiet.
TEST(AnswerSearch, AnAnswerThatBeginsLikeItsRequestIsStillFound) {
  const Bytes answer = Frame(kRead, {kReadRequest.back(), 0x01, 0x02});
  ASSERT_TRUE(std::equal(kReadRequest.begin(), kReadRequest.end(), answer.begin()));
  EXPECT_EQ(FindAnswer(answer, kReadRequest, 3, kRead, LineEcho::Quiet, false).result, Result::Found);
  EXPECT_EQ(FindAnswer(answer, kReadRequest, 3, kRead, LineEcho::Unknown, false).result, Result::NeedMore);
  EXPECT_EQ(FindAnswer(answer, kReadRequest, 3, kRead, LineEcho::Unknown, true).result, Result::Found);
  // Behind its echo it is found on any line.
  for (const LineEcho echo : {LineEcho::Unknown, LineEcho::Echoes, LineEcho::Quiet}) {
    const AnswerSearch s = FindAnswer(Join({kReadRequest, answer}), kReadRequest, 3, kRead, echo, false);
    EXPECT_EQ(s.result, Result::Found);
    EXPECT_EQ(s.begin, 4u);
  }
}

// The interval limit runs from the first byte on, but not in the pause between a whole echo and
// the answer; the need never asks for bytes beyond the shortest answer that could still come, so a
// read never swallows what follows.
TEST(AnswerSearch, SaysWhenTheAnswerBeginsAndHowMuchIsStillNeeded) {
  AnswerSearch s = FindAnswer({}, kReadRequest, 3, kRead, LineEcho::Unknown, false);
  EXPECT_FALSE(s.answerBegun);
  EXPECT_EQ(s.need, 1u);  // the next byte may already part from the request
  s = FindAnswer(Bytes{0x31, 0xFF}, kReadRequest, 3, kRead, LineEcho::Echoes, false);
  EXPECT_TRUE(s.answerBegun);
  EXPECT_EQ(s.need, 1u);
  s = FindAnswer(kReadRequest, kReadRequest, 3, kRead, LineEcho::Echoes, false);
  EXPECT_FALSE(s.answerBegun);
  EXPECT_EQ(s.need, 6u);  // an answer without its start byte is the shortest that may come
  s = FindAnswer(Join({kReadRequest, {0x31, 0xAA}}), kReadRequest, 3, kRead, LineEcho::Echoes, false);
  EXPECT_TRUE(s.answerBegun);
  EXPECT_EQ(s.need, 5u);
}

TEST(AnswerSearch, LearnsTheLinesEchoFromTheAnswer) {
  EXPECT_EQ(EchoLearned(true, Join({kReadRequest, kReadAnswer}), kReadRequest), LineEcho::Echoes);
  EXPECT_EQ(EchoLearned(false, kReadAnswer, kReadRequest), LineEcho::Quiet);
  EXPECT_EQ(EchoLearned(false, kWriteAnswer, kWriteRequest), LineEcho::Unknown);
}

TEST(AnswerSearch, CheckResponseWithoutStartAgreesWithTheWholeFrame) {
  for (const Bytes& frame : {kReadAnswer, kWriteAnswer, Frame(0x05, Bytes(40, 0x31))}) {
    const auto n = static_cast<std::uint16_t>(frame.size() - 4);
    EXPECT_EQ(CheckResponseWithoutStart(frame.data() + 1, n, frame[2]), FrameCheck::Ok);
    Bytes spoiled = frame;
    spoiled.back() ^= 0x80;
    EXPECT_EQ(CheckResponseWithoutStart(spoiled.data() + 1, n, frame[2]), FrameCheck::BadChecksum);
    EXPECT_EQ(CheckResponseWithoutStart(frame.data() + 1, n, static_cast<std::uint8_t>(frame[2] + 1)),
              FrameCheck::WrongFmt);
  }
}

TEST(AcknowledgementSearch, FindsTheReplyBehindTheEcho) {
  constexpr std::uint8_t ack = 0x79, nack = 0x1F;
  const Bytes command{0x31, 0xCE};
  const Bytes data{0x0F, 0x01, 0x79, 0x1F, 0xEE};  // an acknowledgement's bytes inside the echo
  const struct Case {
    const char* name;
    Bytes sent;
    Bytes received;
    LineEcho echo;
    bool found;
    std::uint8_t reply;
  } cases[] = {
      {"plain ACK", command, {ack}, LineEcho::Unknown, true, ack},
      {"plain NACK", command, {nack}, LineEcho::Unknown, true, nack},
      {"ACK behind the echo", command, {0x31, 0xCE, ack}, LineEcho::Unknown, true, ack},
      {"NACK behind an echo that holds ACK and NACK", data, Join({data, {nack}}), LineEcho::Echoes, true, nack},
      {"a stray byte is the reply", command, {0x00, ack}, LineEcho::Quiet, true, 0x00},
      {"the echo alone", data, data, LineEcho::Echoes, false, 0},
      {"half the echo", data, {0x0F, 0x01}, LineEcho::Unknown, true, 0x0F},
      {"nothing", command, {}, LineEcho::Unknown, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AcknowledgementSearch s = FindAcknowledgement(c.received, c.sent, ack, nack, c.echo, true);
    EXPECT_EQ(s.found, c.found);
    if (c.found) {
      EXPECT_EQ(s.reply, c.reply);
    }
  }
  // While the echo is incomplete nothing is decided, and the reply is not begun.
  const AcknowledgementSearch partial =
      FindAcknowledgement(Bytes{0x0F, 0x01, 0x79}, data, ack, nack, LineEcho::Unknown, false);
  EXPECT_FALSE(partial.found);
  EXPECT_TRUE(partial.answerBegun);
  const AcknowledgementSearch wholeEcho = FindAcknowledgement(data, data, ack, nack, LineEcho::Unknown, false);
  EXPECT_FALSE(wholeEcho.found);
  EXPECT_FALSE(wholeEcho.answerBegun);
  EXPECT_EQ(partial.need, 1u);
}

}  // namespace
}  // namespace naru
