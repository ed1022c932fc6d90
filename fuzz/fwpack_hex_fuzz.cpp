// Fuzzes naru-fwpack's reading of its Intel HEX input (ReadIntelHexRecords, the part of
// PackFirmware before the encryption). Checks: what it accepts is one upper-case record line per
// non-blank input line, each of which the sensor's reader parses; what it refuses names a line of
// the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "firmware/core/FirmwareFile.h"
#include "firmware/core/FirmwarePacker.h"
#include "fuzz/FuzzInput.h"

namespace {

using naru::fuzz::Check;

bool Blank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t lines = 0, nonBlank = 0;
  for (std::string_view rest = text; !rest.empty();) {
    const auto end = rest.find('\n');
    ++lines;
    nonBlank += !Blank(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  }

  std::string error;
  const auto records = naru::ReadIntelHexRecords(text, &error);
  if (!records) {
    Check(error.rfind("line ", 0) == 0);
    const std::size_t number = std::stoul(error.substr(5));
    Check(number >= 1 && number <= lines);
    return 0;
  }
  Check(records->size() == nonBlank);
  for (const std::string& line : *records) {
    Check(line.find_first_of("abcdefghijklmnopqrstuvwxyz\r\n") == std::string::npos);
    naru::HexRecord record;
    Check(naru::CFirmwareFile::ParseRecord(line, record) == naru::UPGRADE_SUCCESS);
  }
  return 0;
}
