// ProcessTable on Windows: the running programs from a Toolhelp snapshot. Windows tells no program
// which other process holds a COM port open, so that list stays empty.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// tlhelp32.h needs windows.h before it.
#include <tlhelp32.h>

#include <cwctype>

#include "link/platform/ProcessTable.h"
#include "link/platform/WideText.h"

namespace naru {
namespace {

/// "ModemManager.exe" -> "modemmanager": the short name as the other platform gives it, for a
/// comparison without case.
std::string ShortName(std::wstring_view exe) {
  constexpr std::wstring_view kSuffix = L".exe";
  if (exe.size() > kSuffix.size()) {
    std::wstring tail(exe.substr(exe.size() - kSuffix.size()));
    for (wchar_t& c : tail) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    if (tail == kSuffix) exe.remove_suffix(kSuffix.size());
  }
  std::wstring lower(exe);
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return Utf8FromWide(lower);
}

std::string Lowered(std::string_view name) {
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

}  // namespace

std::vector<ProcessName> ProcessesHolding(const std::string&) { return {}; }

bool ProcessRuns(std::string_view name) {
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  const std::string wanted = Lowered(name);
  bool runs = false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more && !runs; more = ::Process32NextW(snapshot, &entry))
    runs = ShortName(entry.szExeFile) == wanted;
  ::CloseHandle(snapshot);
  return runs;
}

}  // namespace naru
