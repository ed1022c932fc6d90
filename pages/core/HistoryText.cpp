/*
 * Builds the History report as text. A header of calibration frequencies and the firmware build
 * date comes first, then one line per valid history entry. Each line is stamped by HistoryTimeText
 * in local time, and Format is a printf-style helper that grows its buffer for long results.
 */
#include "pages/core/HistoryText.h"

#include <cstdio>
#include <ctime>

#include "text/CodePage.h"

namespace naru::pages {
namespace {

constexpr const char* kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Formats into a 256-byte stack buffer first. When snprintf reports a longer result, it formats
// again into a string of that length plus the terminator, then drops the terminator. A negative
// result gives an empty string.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  char buffer[256];
  const int n = std::snprintf(buffer, sizeof buffer, format, args...);
  if (n < 0) return {};
  if (static_cast<std::size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<std::size_t>(n));
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, args...);
  text.resize(static_cast<std::size_t>(n));
  return text;
}

}  // namespace

std::string HistoryTimeText(std::uint32_t time) {
  const std::time_t seconds = static_cast<std::time_t>(time);
  std::tm local{};
  // When the time cannot be converted, a placeholder of the same shape keeps the entry's column
  // layout.
  if (::localtime_r(&seconds, &local) == nullptr) return "??? ??? ?? ??:??:?? ????\n";
  // Fixed English names: the report does not follow the user's locale.
  return Format("%s %s %2d %02d:%02d:%02d %d\n", kWeekdays[(local.tm_wday % 7 + 7) % 7],
                kMonths[(local.tm_mon % 12 + 12) % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                local.tm_year + 1900);
}

std::string BuildHistoryText(const RecordData& records) {
  const ParameterBlock& params = records.params;
  std::string text = "*** History of changes in settings *** \r\n";
  text += Format("Min calib freqquency:%d Hz\r\n", static_cast<std::int32_t>(params.device.minCalibFreq));
  text += Format("Max calib freqquency:%d Hz\r\n", static_cast<std::int32_t>(params.device.maxCalibFreq));
  text += "Date of FW compilation: " + text::CodePageToUtf8(FieldText(params.fwDate)) + "  " +
          text::CodePageToUtf8(FieldText(params.fwTime)) + "\r\n";
  // Walks from the highest index down and skips failed or zero-code entries, so an empty history
  // leaves only the four header lines.
  for (int i = kHistoryEntries - 1; i >= 0; --i) {
    const HistoryEntry& entry = records.history[i];
    if (!HistoryEntryValid(entry) || entry.code == 0) continue;
    text += Format("%05d     |     %30s     |         %02d      |      %06d \r\n", static_cast<int>(entry.number),
                   HistoryTimeText(entry.time).c_str(), static_cast<int>(entry.code),
                   static_cast<std::int32_t>(entry.value));
  }
  return text;
}

}  // namespace naru::pages
