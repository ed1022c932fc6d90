/*
 * Turns Intel HEX text into a firmware file: ReadIntelHexRecords cleans each line and checks it
 * with the same ParseRecord the update run uses, then PackFirmware encrypts each record and, when
 * given, a check line last, each followed by "\r\n". The first bad line stops everything with a
 * message naming its line number.
 */
#include "firmware/core/FirmwarePacker.h"

#include <cctype>

#include "firmware/core/FirmwareFile.h"
#include "firmware/core/LineCodec.h"

namespace naru {

std::optional<std::vector<std::string>> ReadIntelHexRecords(std::string_view intelHex, std::string* error) {
  auto fail = [error](const std::string& message) -> std::optional<std::vector<std::string>> {
    if (error) *error = message;
    return std::nullopt;
  };
  std::vector<std::string> records;
  std::size_t lineNumber = 0;
  while (!intelHex.empty()) {
    const auto end = intelHex.find('\n');
    std::string line(intelHex.substr(0, end));
    // The last line may lack a newline; npos then empties the rest.
    intelHex = end == std::string_view::npos ? std::string_view{} : intelHex.substr(end + 1);
    // Blank lines are skipped but still counted, so the number in a message matches the line in
    // the input.
    ++lineNumber;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (line.empty()) continue;
    // Other tools may write lower-case digits; the sensor's reader takes upper case only.
    for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The sensor's reader turns any character into a digit value, so a stray one would program
    // a byte nobody wrote; only hexadecimal digits pass.
    const bool digitsOnly = line.front() == ':' && line.find_first_not_of("0123456789ABCDEF", 1) == std::string::npos;
    HexRecord record;
    // Lines with other characters never reach ParseRecord and are reported as not a record; only a
    // bad checksum gets its own message.
    switch (digitsOnly ? CFirmwareFile::ParseRecord(line, record) : UPGRADE_NOT_A_RECORD) {
      case UPGRADE_SUCCESS: break;
      case UPGRADE_CHECKSUM_ERROR: return fail("line " + std::to_string(lineNumber) + ": record checksum is wrong");
      default: return fail("line " + std::to_string(lineNumber) + ": not an Intel HEX record of up to 16 data bytes");
    }
    records.push_back(std::move(line));
  }
  return records;
}

std::optional<std::string> PackFirmware(std::string_view intelHex, std::string_view passPhrase,
                                        const std::optional<std::string>& checkLine, std::string* error) {
  // The check line is checked before any record, so a bad one fails even with valid HEX text.
  if (checkLine && !IsCheckLineText(*checkLine)) {
    if (error) *error = "the check line must be 64 upper-case hexadecimal characters";
    return std::nullopt;
  }
  const auto records = ReadIntelHexRecords(intelHex, error);
  if (!records) return std::nullopt;
  std::string out;
  for (const std::string& line : *records) {
    out += EncryptFirmwareLine(line, passPhrase);
    out += "\r\n";
  }
  if (checkLine) {
    out += EncryptFirmwareLine(*checkLine, passPhrase);
    out += "\r\n";
  }
  return out;
}

}  // namespace naru
