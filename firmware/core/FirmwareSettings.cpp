#include "firmware/core/FirmwareSettings.h"

#include <cstdio>
#include <map>
#include <memory>
#include <utility>

#include "firmware/core/LineCodec.h"
#include "link/platform/ProcessEnvironment.h"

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

/// The next line of `file` into `line`, without its '\n'; false at the end of the file.
bool ReadLine(std::FILE* file, std::string& line) {
  line.clear();
  int c = 0;
  while ((c = std::fgetc(file)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  return c != EOF || !line.empty();
}

std::map<std::string, std::string> ReadSettingsFile(const std::string& path) {
  std::map<std::string, std::string> values;
  // Opened by its UTF-8 name, which a narrow stream would read in Windows' ANSI code page.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::OpenStdioFile(path, "rb"), &std::fclose);
  if (!file) return values;
  std::string line;
  while (ReadLine(file.get(), line)) {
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

FirmwareSettingValues ReadFirmwareSettingValues(const FirmwareSettingsSources& sources) {
  std::optional<std::string> passPhrase, checkLine;
  if (sources.useEnvironment) {
    if (auto p = platform::EnvironmentText("NARU_FW_PASSPHRASE"); p && !p->empty()) passPhrase = std::move(p);
    if (auto c = platform::EnvironmentText("NARU_FW_CHECKLINE"); c && !c->empty()) checkLine = std::move(c);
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
