// Cutting the received byte stream into requests, with time passed in.
#include <gtest/gtest.h>

#include "PtyClient.h"
#include "sim/RequestParser.h"

namespace naru::sim {
namespace {

using namespace naru::test;

using Clock = RequestParser::Clock;
using namespace std::chrono_literals;

// Hands the bytes to the parser marked with the line speed they came at and the time they arrived.
void Feed(RequestParser& parser, const std::vector<std::uint8_t>& bytes, std::uint32_t speed, Clock::time_point at) {
  parser.Feed(bytes.data(), bytes.size(), speed, at);
}

TEST(RequestParser, FindsFramesBehindNoiseAndUnknownCodes) {
  RequestParser parser;
  const Clock::time_point t0{};
  // 0x31 0x31 0x00: a start byte whose "fmt" 0x00 is unknown; only that byte is dropped.
  std::vector<std::uint8_t> stream{0x55, 0xAA, 0x31};
  const std::vector<std::uint8_t> write = Request(17, {9});
  stream.insert(stream.end(), write.begin(), write.end());
  // Noise, the lone start byte and the whole frame come in one feed at the speed Next expects, so
  // the frame can only be found by skipping the leading bytes.
  Feed(parser, stream, 19200, t0);
  const auto request = parser.Next(19200);
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->bytes, write);
  EXPECT_EQ(request->fmt, 17);
  EXPECT_TRUE(request->checksumOk);
  EXPECT_TRUE(request->atSpeed);
  EXPECT_FALSE(parser.Next(19200).has_value());
  // Nothing pending shows the skipped bytes were consumed, not left in the buffer.
  EXPECT_EQ(parser.Pending(), 0U);
}

TEST(RequestParser, WaitsForTheWholeFrameAndDropsItWhenItGoesStale) {
  RequestParser parser;
  const Clock::time_point t0{};
  const std::vector<std::uint8_t> frame = Request(18, {'0', '0', '0', '0', '0', '0', '0', '0'});
  // Only the first five bytes: Next must wait rather than report a short frame, and a stale
  // deadline starts.
  Feed(parser, {frame.begin(), frame.begin() + 5}, 19200, t0);
  EXPECT_FALSE(parser.Next(19200).has_value());
  ASSERT_TRUE(parser.StaleDeadline().has_value());
  // A partial frame is kept 99 ms after it arrived but dropped at 100 ms, as the feed at 1 s and
  // the discard at 1 s + 100 ms show.
  EXPECT_FALSE(parser.DiscardStale(t0 + 99ms));
  Feed(parser, {frame.begin() + 5, frame.end()}, 19200, t0 + 90ms);  // the rest, just in time
  const auto request = parser.Next(19200);
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->bytes, frame);

  Feed(parser, {frame.begin(), frame.begin() + 5}, 19200, t0 + 1s);
  EXPECT_TRUE(parser.DiscardStale(t0 + 1s + 100ms));
  EXPECT_FALSE(parser.StaleDeadline().has_value());
  // The late rest of the frame alone is no request.
  Feed(parser, {frame.begin() + 5, frame.end()}, 19200, t0 + 2s);
  EXPECT_FALSE(parser.Next(19200).has_value());
}

// Both frames sit in the buffer before either Next call, so the bad one must be consumed whole, by
// the known length for its fmt, for the good one to be found next.
TEST(RequestParser, MarksBadChecksumsAndWrongSpeeds) {
  RequestParser parser;
  std::vector<std::uint8_t> bad = Request(35);
  // Flipping every bit of the last byte breaks the checksum and keeps the length.
  bad.back() ^= 0xFF;
  const std::vector<std::uint8_t> good = Request(32);
  Feed(parser, bad, 19200, Clock::time_point{});
  Feed(parser, good, 9600, Clock::time_point{});
  auto first = parser.Next(19200);
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(first->checksumOk);
  EXPECT_EQ(first->bytes, bad) << "a bad frame of known length is dropped whole";
  auto second = parser.Next(19200);
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(second->checksumOk);
  // The good frame was fed at 9600 while Next expects 19200, so it is marked off speed and carries
  // the 9600 it came at.
  EXPECT_FALSE(second->atSpeed);
  EXPECT_EQ(second->lineSpeed, 9600U);
}

}  // namespace
}  // namespace naru::sim
