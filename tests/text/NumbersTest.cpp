// The edit fields' number rules: what is a number, how values are shown and truncated.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "text/Numbers.h"

namespace naru::text {
namespace {

struct ParseCase {
  const char* text;
  std::optional<double> number;  ///< what ParseNumber gives; nothing when it refuses the text
  std::optional<long> integer;   ///< the same for ParseInteger
};

TEST(ParseRules, OnlyPlainDecimalsWithBlanksAroundAreNumbers) {
  const std::string beyondFloat(40, '9');  // finite as a double, too large for the form's float
  const ParseCase cases[] = {
      {"0", 0.0, 0},
      {"00", 0.0, 0},
      {"0.000", 0.0, std::nullopt},
      {" \t-2.5\t", -2.5, std::nullopt},
      {"+8", 8.0, 8},
      {"-12", -12.0, -12},
      {"5.", 5.0, std::nullopt},
      {".5", 0.5, std::nullopt},
      {"1000000000000000000000000000000", 1e30, 2147483647},  // integers clamp at 32 bits
      {"-0", std::nullopt, std::nullopt},                     // a zero that does not start with the digit 0
      {"+0", std::nullopt, std::nullopt},
      {".0", std::nullopt, std::nullopt},
      {"nan", std::nullopt, std::nullopt},
      {"NAN", std::nullopt, std::nullopt},
      {"inf", std::nullopt, std::nullopt},
      {"-infinity", std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt},
      {"1e3", std::nullopt, std::nullopt},
      {"1E-2", std::nullopt, std::nullopt},
      {"1.2.3", std::nullopt, std::nullopt},
      {"1,5", std::nullopt, std::nullopt},
      {"12 3", std::nullopt, std::nullopt},
      {"- 5", std::nullopt, std::nullopt},
      {"+-5", std::nullopt, std::nullopt},
      {"\n5", std::nullopt, std::nullopt},  // only blanks and tabs may stand around the number
      {"5\r", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {" ", std::nullopt, std::nullopt},
      {".", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {beyondFloat.c_str(), std::nullopt, 2147483647},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    EXPECT_EQ(ParseNumber(c.text), c.number);
    EXPECT_EQ(ParseInteger(c.text), c.integer);
  }
  EXPECT_EQ(ParseUnsigned("\t 42 "), 42UL);
  EXPECT_FALSE(ParseUnsigned("4 2"));
  EXPECT_FALSE(ParseUnsigned("0x10"));
}

TEST(TruncateToU16, ValuesWithoutA32BitIntegerGiveZero) {
  EXPECT_EQ(TruncateToU16(std::numeric_limits<float>::infinity()), 0);
  EXPECT_EQ(TruncateToU16(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(TruncateToU16(-2147483648.0F), 0);
  EXPECT_EQ(TruncateToU16(-1.9F), 65535);
}

TEST(FormatNumber, SixSignificantDigitsWithoutTrailingZeros) {
  EXPECT_EQ(FormatNumber(0.0F), "0");
  EXPECT_EQ(FormatNumber(8.0F), "8");
  EXPECT_EQ(FormatNumber(2.5F), "2.5");
  EXPECT_EQ(FormatNumber(1.5F), "1.5");
  EXPECT_EQ(FormatNumber(123.4F), "123.4");
  EXPECT_EQ(FormatNumber(1234567.0F), "1.23457e+06");
}

}  // namespace
}  // namespace naru::text
