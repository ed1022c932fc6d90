/*
 * Formats and parses the texts the job log keeps: serial numbers as eight upper-case hexadecimal
 * digits and UTC times as YYYY-MM-DDTHH:MM:SSZ. The parsers accept a date alone or a full time,
 * and one to eight hex digits of either case. They return these in the log's form.
 */
#include "joblog/Job.h"

#include <cstdio>
#include <ctime>

namespace naru::joblog {

std::string SerialText(std::uint32_t serial) {
  // This holds eight digits and the terminator; a 32-bit value never needs more than eight hex
  // digits.
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(serial));
  return text;
}

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

namespace {

/// The number of `count` digits at `text[at]`, or -1.
int Digits(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool LeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

std::optional<std::string> ParseUtcTime(std::string_view text) {
  if (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
  if (text.size() != 10 && text.size() != 19) return std::nullopt;
  if (text[4] != '-' || text[7] != '-') return std::nullopt;
  // A field holding a non-digit reads as -1, which the range checks below refuse.
  const int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
  int hour = 0, minute = 0, second = 0;
  if (text.size() == 19) {
    if (text[10] != 'T' || text[13] != ':' || text[16] != ':') return std::nullopt;
    hour = Digits(text, 11, 2);
    minute = Digits(text, 14, 2);
    second = Digits(text, 17, 2);
  }
  static constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 0 || month < 1 || month > 12 || day < 1) return std::nullopt;
  // February gains a day in leap years: 2024-02-29 passes, while 1900-02-29 fails because 1900
  // divides by 100 but not by 400.
  const int monthDays = kDaysInMonth[month - 1] + (month == 2 && LeapYear(year) ? 1 : 0);
  if (day > monthDays || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return std::nullopt;
  char out[80];  // room for any int in each field, so the compiler can see nothing is cut
  std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02dZ", year, month, day, hour, minute, second);
  return std::string(out);
}

std::optional<std::string> ParseSerial(std::string_view text) {
  if (text.empty() || text.size() > 8) return std::nullopt;
  // Short input is padded on the left with zeros, so "1a" becomes "0000001A".
  std::string serial(8 - text.size(), '0');
  for (const char c : text) {
    if (c >= '0' && c <= '9') serial += c;
    else if (c >= 'a' && c <= 'f') serial += static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'F') serial += c;
    else return std::nullopt;
  }
  return serial;
}

}  // namespace naru::joblog
