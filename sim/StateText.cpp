/*
 * Turns the sensor's memory into text and back by treating RecordData as raw bytes. The kSections
 * table gives each record's name, byte offset and size. StateToText writes one line per table
 * entry, in table order. StateFromText looks up each named line in the same table and overwrites
 * those bytes in a copy, which is handed back only after every line has parsed.
 */
#include "sim/StateText.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <sstream>
#include <string_view>

namespace naru::sim {
namespace {

// One named record: where its bytes sit inside RecordData and how many there are. Its text line
// carries exactly twice `size` hex digits.
struct Section {
  std::string_view name;
  std::size_t offset;
  std::size_t size;
};

#define NARU_SECTION(member) \
  Section { #member, offsetof(RecordData, member), sizeof(RecordData::member) }
// Both directions use this table, so its order is the order of StateToText's lines, and a name not
// listed here is rejected as unknown on load.
constexpr Section kSections[] = {
    NARU_SECTION(params),      NARU_SECTION(sensorType), NARU_SECTION(working), NARU_SECTION(history),
    NARU_SECTION(bootVersion), NARU_SECTION(hwVersion),  NARU_SECTION(block6),  NARU_SECTION(block31),
    NARU_SECTION(block65),     NARU_SECTION(block66),
};
#undef NARU_SECTION

// Accepts either case; -1 marks a non-digit, which the caller reports as a bad hex digit.
int HexDigit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A trailing carriage return is stripped too, so lines ending in CR LF parse like plain ones.
std::string_view Trim(std::string_view s) noexcept {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Always false, so a caller can `return Fail(...)`; the reported line number counts from 1 and
// includes skipped lines.
bool Fail(std::string* error, std::size_t line, const std::string& what) {
  if (error != nullptr) *error = "line " + std::to_string(line) + ": " + what;
  return false;
}

}  // namespace

std::string StateToText(const RecordData& records) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&records);
  std::string out;
  for (const Section& s : kSections) {
    out.append(s.name);
    out.push_back(' ');
    for (std::size_t i = 0; i < s.size; ++i) {
      // High nibble first: the byte 0x3C becomes '3' then 'c'.
      out.push_back(kHex[bytes[s.offset + i] >> 4]);
      out.push_back(kHex[bytes[s.offset + i] & 0x0F]);
    }
    out.push_back('\n');
  }
  return out;
}

bool StateFromText(const std::string& text, RecordData& records, std::string* error) {
  // Parsing writes into a copy, so a failure on any line leaves `records` as it was.
  RecordData result = records;
  auto* bytes = reinterpret_cast<std::uint8_t*>(&result);
  // A second line for a record already loaded fails instead of overriding the first.
  std::set<std::string_view> seen;
  std::istringstream in(text);
  std::string raw;
  std::size_t lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t space = line.find_first_of(" \t");
    if (space == std::string_view::npos) return Fail(error, lineNo, "expected a name and hex bytes");
    const std::string_view name = line.substr(0, space);
    const std::string_view hex = Trim(line.substr(space));
    const Section* section = nullptr;
    for (const Section& s : kSections) {
      if (s.name == name) section = &s;
    }
    if (section == nullptr) return Fail(error, lineNo, "unknown record '" + std::string(name) + "'");
    if (!seen.insert(section->name).second) return Fail(error, lineNo, "record '" + std::string(name) + "' repeated");
    // The length is checked before any digit is decoded, so `hex[2 * i + 1]` stays in range; a
    // 4-byte record needs exactly 8 digits.
    if (hex.size() != section->size * 2) {
      return Fail(error, lineNo,
                  "record '" + std::string(name) + "' needs " + std::to_string(section->size) + " bytes, found " +
                      std::to_string(hex.size()) + " hex digits");
    }
    for (std::size_t i = 0; i < section->size; ++i) {
      const int hi = HexDigit(hex[2 * i]);
      const int lo = HexDigit(hex[2 * i + 1]);
      if (hi < 0 || lo < 0) return Fail(error, lineNo, "bad hex digit in record '" + std::string(name) + "'");
      bytes[section->offset + i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
  }
  records = result;
  return true;
}

}  // namespace naru::sim
