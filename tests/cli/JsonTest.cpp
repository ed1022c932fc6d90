/*
 * Checks the JSON line writer and the text helpers Tenths and Printable. Written lines are read
 * back with the test's own ParseFlatObject rather than compared only as text, so that escaping
 * faults show up as changed values or extra keys.
 */
#include <gtest/gtest.h>

#include <string>

#include "cli/Json.h"
#include "cli/Output.h"
#include "tests/cli/FlatJson.h"

namespace naru::cli {
namespace {

using test::ParseFlatObject;

// Builds a string holding all 256 byte values. The reader maps code points below 0x100 back to
// single bytes, so this round-trip checks that each byte is escaped losslessly.
TEST(JsonEscape, EveryByteReadsBackAsItselfAndTheLineStaysPrintableAscii) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string line = JsonObject().Add("text", all).str();

  for (const char c : line) {
    const auto b = static_cast<unsigned char>(c);
    EXPECT_TRUE(b >= 0x20 && b < 0x7F) << "byte " << int(b) << " written raw";
  }
  const auto object = ParseFlatObject(line);
  ASSERT_TRUE(object.has_value()) << line;
  ASSERT_TRUE(object->at("text").isString);
  EXPECT_EQ(object->at("text").text, all);
}

TEST(JsonEscape, QuotesBackslashesAndControlCharactersCannotEndTheString) {
  // Each of these would break the object or inject a key if written raw.
  for (const std::string& text : {std::string("\""), std::string("\\"), std::string("a\",\"b\":\"c"),
                                  std::string("\\\""), std::string("x\ny"), std::string(1, '\0')}) {
    // The trailing numeric key shows that the string neither swallowed it nor added keys of its
    // own: exactly two keys must come back.
    const std::string line = JsonObject().Add("k", text).Add("n", std::uint64_t{7}).str();
    const auto object = ParseFlatObject(line);
    ASSERT_TRUE(object.has_value()) << line;
    EXPECT_EQ(object->size(), 2u) << line;
    EXPECT_EQ(object->at("k").text, text);
    EXPECT_EQ(object->at("n").text, "7");
  }
}

TEST(JsonObject, KeepsTheOrderAndTheKindOfEveryValue) {
  const std::string line = JsonObject()
                               .Add("port", "COM3")
                               .Add("baudRate", std::uint64_t{115200})
                               .AddNumberText("volumeLiters", "123.4")
                               .Add("empty", "")
                               .str();
  // Numbers are written unquoted, AddNumberText copies its text as is, and the empty string stays
  // a quoted "".
  EXPECT_EQ(line, R"({"port":"COM3","baudRate":115200,"volumeLiters":123.4,"empty":""})");
}

// Splits tenths into a whole part and one digit: 1234 gives 123.4. The largest uint32 case shows
// there is no overflow.
TEST(Tenths, WritesOneDecimalWithoutRounding) {
  const struct {
    std::uint32_t tenths;
    const char* text;
  } cases[] = {{0, "0.0"}, {5, "0.5"}, {10, "1.0"}, {1234, "123.4"}, {65535, "6553.5"}, {4294967295u, "429496729.5"}};
  for (const auto& c : cases) EXPECT_EQ(Tenths(c.tenths), c.text);
}

// Control bytes, DEL, bytes above 0x7F and the backslash itself become lowercase \xNN, so an
// escaped byte cannot be mistaken for literal text; spaces and printable ASCII are kept.
TEST(Printable, KeepsTerminalControlSequencesOut) {
  EXPECT_EQ(Printable("HW 1.2"), "HW 1.2");
  EXPECT_EQ(Printable("\x1b[2J"), "\\x1b[2J");
  EXPECT_EQ(Printable(std::string("a\0b", 3)), "a\\x00b");
  EXPECT_EQ(Printable("\xe9\x7f\\"), "\\xe9\\x7f\\x5c");
}

}  // namespace
}  // namespace naru::cli
