#pragma once
// What the firmware tests and benchmarks share: a pass phrase and check line for tests, Intel
// HEX lines, firmware files and images.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "firmware/core/UpgradeResult.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace naru {
/// Lets the test output name the results.
inline void PrintTo(UpgradeResult result, std::ostream* out) { *out << UpgradeResultName(result); }
}  // namespace naru

namespace naru::test {

/// A pass phrase for tests only (48 printable characters, as the shipped setting has).
inline const std::string kTestPassPhrase = "test-only pass phrase: 0123456789 abcdefghijklmn";
/// Any 64 upper-case hexadecimal characters serve as the check line in tests.
std::string TestCheckLine();

/// One Intel HEX record line (upper case, with its checksum).
std::string HexLine(std::uint8_t type, std::uint16_t address, const std::vector<std::uint8_t>& data);
/// The type 04 record for the upper 16 bits of `address`.
std::string ExtendedAddressLine(std::uint32_t address);

/// Encrypts every plaintext line with `passPhrase` and writes the firmware file.
void WriteFirmwareFile(const std::string& path, const std::vector<std::string>& plainLines,
                       const std::string& passPhrase = kTestPassPhrase);
/// A pseudo-random image of `size` bytes whose bytes 0x400..0x403 (the info block when the image
/// starts at 0x08002800) are `info`.
std::vector<std::uint8_t> MakeImage(std::size_t size, const std::vector<std::uint8_t>& info, std::uint32_t seed = 1);

/// A firmware file of `records` 16-byte data records of MakeImage(records x 16, info, seed) from
/// 0x08002800, behind an extended address record, with the end record and the check line;
/// returns the image.
std::vector<std::uint8_t> WriteImageFirmwareFile(const std::string& path, std::size_t records,
                                                 const std::vector<std::uint8_t>& info, std::uint32_t seed);

/// The Intel HEX text GNU objcopy writes for `image` placed at `address`; empty on failure.
std::string ObjcopyIntelHex(const TempDir& dir, const std::vector<std::uint8_t>& image, std::uint32_t address);

}  // namespace naru::test
