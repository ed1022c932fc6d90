// The sensor's 8-bit code page: exact conversions, and text it cannot hold refused by name.
#include <gtest/gtest.h>

#include "text/CodePage.h"

namespace naru::text {
namespace {

// The tail every refusal message shares; each case's `named` prefix plus this must equal
// UnstorableCharMessage exactly.
constexpr const char* kUseLatin1 =
    " cannot be stored in the sensor. Use letters, digits and symbols of ISO 8859-1 "
    "(Western European) only.";

struct RefusedCase {
  const char* name;
  std::string text;
  std::string named;  ///< how the message names the character
};

// Each case checks that the functions agree: Utf8ToCodePage refuses the text, FindUnstorableChar
// reports the offender, and the message names it in quotes, by U+ code when it shows nothing alone
// (U+0301, U+0000), or by its lead byte when the UTF-8 is malformed.
TEST(CodePage, RefusesTextItCannotHoldNamingTheFirstSuchCharacter) {
  const RefusedCase cases[] = {
      {"Vietnamese", "mật", "The character \"ậ\""},
      {"euro sign after Latin-1", "é€", "The character \"€\""},
      {"outside the basic plane", "ok😀", "The character \"😀\""},
      {"combining mark named by code", "e\xCC\x81", "The character U+0301"},  // "e" + combining acute
      {"zero would end the field", std::string("a\0b", 3), "The character U+0000"},
      {"stray continuation byte", "a\x80", "The byte 0x80 is not a character and"},
      {"cut-off sequence", "a\xC3", "The byte 0xC3 is not a character and"},
      {"overlong form of '.'", "\xC0\xAE", "The byte 0xC0 is not a character and"},
      {"surrogate", "\xED\xA0\x80", "The byte 0xED is not a character and"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Utf8ToCodePage(c.text).has_value()) << "no substitute for what cannot be held";
    const auto found = FindUnstorableChar(c.text);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(UnstorableCharMessage(*found), c.named + kUseLatin1);
  }
}

TEST(CodePage, EveryCharacterOfTheCodePageConvertsExactlyBothWays) {
  std::string all;
  // Bytes 1 through 0xFF; byte 0 is left out because FitsAField refuses it as the end of a
  // zero-padded field.
  for (int b = 1; b <= 0xFF; ++b) all.push_back(static_cast<char>(b));
  const std::string utf8 = CodePageToUtf8(all);
  // Each byte from 0x80 becomes two UTF-8 bytes but stays one character, so the count is still
  // 255.
  EXPECT_EQ(Utf8Length(utf8), all.size());
  EXPECT_FALSE(FindUnstorableChar(utf8).has_value());
  EXPECT_EQ(Utf8ToCodePage(utf8), all);
  // "é" is U+00E9, stored as the single byte 0xE9.
  EXPECT_EQ(Utf8ToCodePage("Zé"), std::string("Z\xE9"));
  EXPECT_EQ(Utf8ToCodePage(""), std::string());
}

}  // namespace
}  // namespace naru::text
