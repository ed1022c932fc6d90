// Fuzzes the History report over arbitrary records: one line per entry whose checksum matches
// and whose code is not 0, in reverse order, and never a crash on odd texts or times.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "pages/core/HistoryText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace naru;
  static const bool zoned = [] {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    return true;
  }();
  (void)zoned;
  static RecordData records;
  std::memset(&records, 0, sizeof records);
  // The input fills the parameter block and the history, the parts the report reads.
  std::size_t used = std::min(size, sizeof records.params);
  std::memcpy(&records.params, data, used);
  std::memcpy(&records.history, data + used, std::min(size - used, sizeof records.history));

  const std::string text = pages::BuildHistoryText(records);
  int valid = 0;
  for (const HistoryEntry& entry : records.history) valid += HistoryEntryValid(entry) && entry.code != 0;
  // The head is what the same records give without a history; the firmware texts may hold line
  // ends of their own, so the entry lines are counted after it.
  static RecordData headOnly;
  headOnly.params = records.params;
  const std::string head = pages::BuildHistoryText(headOnly);
  if (text.compare(0, head.size(), head) != 0) __builtin_trap();
  if (text.rfind("*** History of changes in settings *** \r\n", 0) != 0) __builtin_trap();
  std::size_t lines = 0;
  for (std::size_t at = text.find("\r\n", head.size()); at != std::string::npos; at = text.find("\r\n", at + 2))
    ++lines;
  if (lines != static_cast<std::size_t>(valid)) __builtin_trap();
  return 0;
}
