// Lines encrypted by Crypto++'s own DefaultEncryptorWithMAC, the check line, and what the packer
// refuses. The files that other programs make are read in ToolOutputTest.cpp.
#include <gtest/gtest.h>

#include "firmware/core/FirmwarePacker.h"
#include "firmware/core/LineCodec.h"
#include "tests/support/FirmwareTestSupport.h"

namespace naru {
namespace {

using test::kTestPassPhrase;

// Made once with tests/firmware/tools/default_encryptor.cpp (Crypto++ 8.7 DefaultEncryptorWithMAC):
//   printf ':020000040800F2\nnaru golden check\n' | naru_default_encryptor "$kTestPassPhrase"
// Layout: 8-byte salt, then AES-128-CBC of (16-byte key check, plaintext, HMAC-SHA-256) padded.
const char* const kGoldenRecordLine =
    "E29BCCB7F299B676BE12CFCC5CE4DA325C322A4D2F86EB5D06288EF2402B4EC411809AC83968A8CE2EF22DC911E2614D5345"
    "62AB4A6F627E133239BD22CDC7EDF4CB24CBC0EFC846";
const char* const kGoldenTextLine =
    "311A31079BBA8DABFA7C26A5BCA8EFDC576A76858893991C123711CFF5A9986B7B867938A7E0D2318CAC56FC5EBA74DE0F55"
    "57E9889E1CF86BAE5E951CCEC87CD660A05CEDF32DACB05E4DE3F332288A27D2C1E3D41EFB22";

TEST(GoldenVectors, LinesFromTheLibrarysDefaultEncryptorDecode) {
  EXPECT_EQ(DecryptFirmwareLine(kGoldenRecordLine, kTestPassPhrase), ":020000040800F2");
  EXPECT_EQ(DecryptFirmwareLine(kGoldenTextLine, kTestPassPhrase), "naru golden check");
  EXPECT_EQ(DecryptFirmwareLine(kGoldenRecordLine, "test-only pass phrase"), std::nullopt);
}

TEST(GoldenVectors, CheckLineIsUpperCaseSha256) {
  // sha256sum of "abc" (FIPS 180-2 example).
  EXPECT_EQ(FormCheckLine("abc"), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
  EXPECT_TRUE(IsCheckLineText(FormCheckLine("")));
}

TEST(Packer, RefusesBadInputAndUpperCasesDigits) {
  std::string error;
  EXPECT_FALSE(PackFirmware(":0400000001020304F3\n", kTestPassPhrase, std::nullopt, &error));
  EXPECT_EQ(error, "line 1: record checksum is wrong");
  EXPECT_FALSE(PackFirmware("\n:00000001FF\nhello\n", kTestPassPhrase, std::nullopt, &error));
  EXPECT_EQ(error, "line 3: not an Intel HEX record of up to 16 data bytes");
  EXPECT_FALSE(PackFirmware(":00000001FF\n", kTestPassPhrase, std::string(64, 'a'), &error));
  // Characters that are no digits, which the sensor's reader would still turn into bytes: "0G"
  // reads as 0x10, and the checksum EF matches that.
  for (const char* line : {":010000000GEF\n", ":01O*\r\r\r\t\t\rC2"}) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(PackFirmware(line, kTestPassPhrase, std::nullopt, &error));
    EXPECT_EQ(error, "line 1: not an Intel HEX record of up to 16 data bytes");
  }

  const auto packed = PackFirmware(":04282000deadbeef7c\r\n\r\n", kTestPassPhrase, std::nullopt, &error);
  ASSERT_TRUE(packed) << error;
  const auto end = packed->find("\r\n");
  ASSERT_EQ(end + 2, packed->size()) << "one line, the blank one dropped";
  EXPECT_EQ(DecryptFirmwareLine(packed->substr(0, end), kTestPassPhrase), ":04282000DEADBEEF7C");
}

}  // namespace
}  // namespace naru
