// Fuzzes the Intel HEX record parser and applier of the firmware file, without the decryption:
// every input line is a decoded line, parsed with ParseRecord and applied with ApplyRecord as the
// update's readings do. Checks each result against the record format: what parses has at most 16
// data bytes and a checksum that sums to zero, prints back to a line that parses to the same
// record, and moves the extended address and the firmware info block as its type says.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "firmware/core/FirmwareFile.h"
#include "fuzz/FuzzInput.h"

namespace {

using namespace naru;
using naru::fuzz::Check;

std::string RecordLine(const HexRecord& r) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string line = ":";
  auto put = [&line](std::uint8_t b) {
    line.push_back(kDigits[b >> 4]);
    line.push_back(kDigits[b & 15]);
  };
  put(r.byteCount);
  put(r.addressHigh);
  put(r.addressLow);
  put(r.recordType);
  for (int i = 0; i < r.byteCount; ++i) put(r.data[i]);
  put(r.checksum);
  return line;
}

bool SameRecord(const HexRecord& a, const HexRecord& b) {
  return a.byteCount == b.byteCount && a.addressHigh == b.addressHigh && a.addressLow == b.addressLow &&
         a.recordType == b.recordType && a.checksum == b.checksum && std::memcmp(a.data, b.data, a.byteCount) == 0;
}

int UpperHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// For a line written in upper-case digits only, the result the record format gives.
void CheckAgainstFormat(std::string_view line, UpgradeResult result) {
  if (line.empty() || line.front() != ':') return Check(result == UPGRADE_NOT_A_RECORD);
  const std::string_view digits = line.substr(1);
  std::uint8_t bytes[64];
  if (digits.size() % 2 != 0 || digits.size() / 2 > sizeof bytes) return;
  for (std::size_t i = 0; i < digits.size() / 2; ++i) {
    const int high = UpperHexDigit(digits[2 * i]);
    const int low = UpperHexDigit(digits[2 * i + 1]);
    if (high < 0 || low < 0) return;  // other characters: the format leaves the result open
    bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  const std::size_t n = digits.size() / 2;
  const bool shaped = n >= 5 && bytes[0] <= 16 && n == bytes[0] + 5u && (bytes[3] != 4 || bytes[0] == 2);
  if (!shaped) return Check(result == UPGRADE_NOT_A_RECORD);
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
  Check(result == (sum == 0 ? UPGRADE_SUCCESS : UPGRADE_CHECKSUM_ERROR));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  const bool pickUpInfo = (in.Byte() & 1U) != 0;
  std::string_view text = in.RestText();
  FirmwareImageInfoStore info;
  const FirmwareImageInfo before{1, 2, 3, 4};
  info.Set(before);
  FirmwareImageInfo expectedInfo = before;
  CFirmwareFile file("", "", info);
  std::uint32_t extended = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    HexRecord record;
    const UpgradeResult result = CFirmwareFile::ParseRecord(line, record);
    CheckAgainstFormat(line, result);
    if (result != UPGRADE_SUCCESS) continue;

    Check(record.byteCount <= 16);
    Check(record.recordType != HEX_RECORD_EXTENDED_LINEAR_ADDRESS || record.byteCount == 2);
    std::uint8_t sum = static_cast<std::uint8_t>(record.byteCount + record.addressHigh + record.addressLow +
                                                 record.recordType + record.checksum);
    for (int i = 0; i < record.byteCount; ++i) sum = static_cast<std::uint8_t>(sum + record.data[i]);
    Check(sum == 0);
    HexRecord again;
    Check(CFirmwareFile::ParseRecord(RecordLine(record), again) == UPGRADE_SUCCESS && SameRecord(record, again));

    const std::uint32_t address = file.ApplyRecord(record, pickUpInfo);
    if (record.recordType == HEX_RECORD_EXTENDED_LINEAR_ADDRESS) {
      extended = (std::uint32_t{record.data[0]} << 24) | (std::uint32_t{record.data[1]} << 16);
      Check(address == 0);
    } else if (record.recordType == HEX_RECORD_DATA) {
      Check(address == extended + (std::uint32_t{record.addressHigh} << 8) + record.addressLow);
      if (pickUpInfo && address == FIRMWARE_INFO_ADDRESS)
        expectedInfo = FirmwareImageInfo{record.data[0], record.data[1], record.data[2], record.data[3]};
    } else {
      Check(address == 0);
    }
    Check(file.ExtendedAddress() == extended);
    Check(info.Get() == expectedInfo);
  }
  return 0;
}
