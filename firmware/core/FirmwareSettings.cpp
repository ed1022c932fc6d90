#include "firmware/core/FirmwareSettings.h"

#include <cstdlib>
#include <fstream>
#include <map>

#include "firmware/core/LineCodec.h"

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

std::map<std::string, std::string> ReadSettingsFile(const std::string& path) {
  std::map<std::string, std::string> values;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    const auto start = value.find_first_not_of(" \t");
    value.erase(0, start == std::string::npos ? value.size() : start);
    values.emplace(Trim(line.substr(0, eq)), value);  // the first occurrence wins
  }
  return values;
}

}  // namespace

FirmwareSettingsSources DefaultFirmwareSettingsSources() {
  FirmwareSettingsSources sources;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/')
    sources.files.push_back(std::string(xdg) + "/naru/firmware.conf");
  else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    sources.files.push_back(std::string(home) + "/.config/naru/firmware.conf");
  sources.files.push_back("/etc/naru/firmware.conf");
  return sources;
}

FirmwareSettingValues ReadFirmwareSettingValues(const FirmwareSettingsSources& sources) {
  std::optional<std::string> passPhrase, checkLine;
  if (sources.useEnvironment) {
    if (const char* p = std::getenv("NARU_FW_PASSPHRASE"); p != nullptr && *p != '\0') passPhrase = p;
    if (const char* c = std::getenv("NARU_FW_CHECKLINE"); c != nullptr && *c != '\0') checkLine = c;
  }
  for (const std::string& path : sources.files) {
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
  for (const auto& path : sources.files) files += (files.empty() ? "" : " or ") + path;
  if (files.empty()) files = "a settings file";
  if (!passPhrase)
    return fail("No firmware pass phrase is configured: set FirmwarePassPhrase in " + files +
                " (or the environment variable NARU_FW_PASSPHRASE).");
  if (!checkLine)
    return fail("No expected check line is configured: set ExpectedCheckLine in " + files +
                " (or the environment variable NARU_FW_CHECKLINE).");
  if (!IsCheckLineText(*checkLine))
    return fail("The configured ExpectedCheckLine is not 64 upper-case hexadecimal characters.");
  return FirmwareSettings{*passPhrase, *checkLine};
}

}  // namespace naru
