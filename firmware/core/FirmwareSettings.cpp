/*
 * Gathers the firmware pass phrase and expected check line from the environment and then from
 * settings files in the listed order. Each setting comes from the first source that holds it
 * non-empty, so the two settings may come from different places. ReadSettingsFile turns one file
 * into a key-to-value map. ReadFirmwareSettingValues merges the sources. LoadFirmwareSettings
 * turns a missing or malformed setting into a message that names the files searched.
 */
#include "firmware/core/FirmwareSettings.h"

#include <cstdint>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "firmware/core/LineCodec.h"
#include "link/platform/ProcessEnvironment.h"
#include "link/platform/RegularFile.h"

namespace naru {
namespace {

constexpr const char* kPassPhraseKey = "FirmwarePassPhrase";
constexpr const char* kCheckLineKey = "ExpectedCheckLine";

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

/// A settings file is a few lines; anything this large is not one.
constexpr std::size_t kMaxSettingsFileSize = 1 << 20;

// A file that cannot be opened gives an empty map, as does one with no `Key = value` lines; read
// errors are not reported.
std::map<std::string, std::string> ReadSettingsFile(const std::string& path) {
  std::map<std::string, std::string> values;
  // Opened by its UTF-8 name (wide on Windows) and only when it is a regular file.
  platform::FileError error;
  platform::RegularFile file = platform::RegularFile::Open(path, platform::FileAccess::Read, error);
  if (!file.IsOpen()) return values;
  const std::vector<std::uint8_t> bytes = platform::ReadWhole(file, kMaxSettingsFileSize, error);
  std::istringstream lines(std::string(bytes.begin(), bytes.end()));
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string trimmed = Trim(line);
    // Tested on the trimmed line, so an indented '#' still starts a comment.
    if (trimmed.empty() || trimmed.front() == '#') continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    // Only leading blanks are removed from the value, so trailing blanks stay part of a pass
    // phrase: "FirmwarePassPhrase =  abc \r" gives key "FirmwarePassPhrase" and value "abc ".
    std::string value = line.substr(eq + 1);
    const auto start = value.find_first_not_of(" \t");
    value.erase(0, start == std::string::npos ? value.size() : start);
    values.emplace(Trim(line.substr(0, eq)), value);  // the first occurrence wins
  }
  return values;
}

}  // namespace

FirmwareSettingValues ReadFirmwareSettingValues(const FirmwareSettingsSources& sources) {
  std::optional<std::string> passPhrase, checkLine;
  if (sources.useEnvironment) {
    if (auto p = platform::EnvironmentText("NARU_FW_PASSPHRASE"); p && !p->empty()) passPhrase = std::move(p);
    if (auto c = platform::EnvironmentText("NARU_FW_CHECKLINE"); c && !c->empty()) checkLine = std::move(c);
  }
  for (const std::string& path : sources.files) {
    // Once both settings are known, later files are not opened.
    if (passPhrase && checkLine) break;
    const auto values = ReadSettingsFile(path);
    if (auto it = values.find(kPassPhraseKey); !passPhrase && it != values.end() && !it->second.empty())
      passPhrase = it->second;
    if (auto it = values.find(kCheckLineKey); !checkLine && it != values.end() && !it->second.empty())
      checkLine = Trim(it->second);
  }
  return FirmwareSettingValues{passPhrase, checkLine};
}

std::optional<FirmwareSettings> LoadFirmwareSettings(const FirmwareSettingsSources& sources, std::string* error) {
  const auto [passPhrase, checkLine] = ReadFirmwareSettingValues(sources);
  auto fail = [error](const std::string& message) -> std::optional<FirmwareSettings> {
    if (error) *error = message;
    return std::nullopt;
  };
  std::string files;
  // Two files give "first or second"; with none, the message says "a settings file".
  for (const auto& path : sources.files) files += (files.empty() ? "" : " or ") + path;
  if (files.empty()) files = "a settings file";
  if (!passPhrase)
    return fail("No firmware pass phrase is configured: set FirmwarePassPhrase in " + files +
                " (or the environment variable NARU_FW_PASSPHRASE).");
  if (!checkLine)
    return fail("No expected check line is configured: set ExpectedCheckLine in " + files +
                " (or the environment variable NARU_FW_CHECKLINE).");
  // A lower-case check line is refused here rather than upper-cased.
  if (!IsCheckLineText(*checkLine))
    return fail("The configured ExpectedCheckLine is not 64 upper-case hexadecimal characters.");
  return FirmwareSettings{*passPhrase, *checkLine};
}

}  // namespace naru
