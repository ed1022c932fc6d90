// Fuzzes the firmware update's settings: the environment variables NARU_FW_PASSPHRASE and
// NARU_FW_CHECKLINE and two settings files (the user's and the system's), all from the input:
//   flags byte: bit 0 the pass phrase variable is set, bit 1 the check line variable is set,
//               bit 2 the environment is read at all, bit 3 the second file exists;
//   8-bit length and each variable's value; 16-bit length and each file's content.
// Checks: a non-empty variable wins over the files; a value from a file is one line of it; what
// LoadFirmwareSettings accepts is what was read, with a pass phrase and a 64-digit check line,
// and what it refuses comes with a message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "firmware/core/FirmwareSettings.h"
#include "firmware/core/LineCodec.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/MemoryFile.h"

namespace {

using naru::fuzz::Check;

/// An environment variable whose storage this harness owns, so that setting it a million times
/// keeps no copies (setenv keeps every value it was given).
class OwnedVariable {
 public:
  explicit OwnedVariable(const char* name) : name_(name) {}
  /// Sets the variable to `value` up to its first zero byte (the environment holds no more) and
  /// returns what it holds now; unset for nothing.
  std::optional<std::string> Set(std::optional<std::string_view> value) {
    if (!value) {
      ::unsetenv(name_);
      return std::nullopt;
    }
    const std::string_view cut = value->substr(0, value->find('\0'));
    const std::string entry = std::string(name_) + "=" + std::string(cut);
    std::memcpy(buffer_, entry.c_str(), entry.size() + 1);
    Check(::putenv(buffer_) == 0);
    return std::string(cut);
  }

 private:
  const char* name_;
  char buffer_[64 + 256 + 1]{};
};

bool IsLineOf(std::string_view content, const std::string& value) {
  return value.find('\n') == std::string::npos && content.find(value) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static naru::fuzz::MemoryFile user("naru-settings-user"), system("naru-settings-system");
  static OwnedVariable passVariable("NARU_FW_PASSPHRASE"), checkVariable("NARU_FW_CHECKLINE");
  naru::fuzz::FuzzInput in(data, size);
  const std::uint8_t flags = in.Byte();
  const std::string_view passText = in.Text8(), checkText = in.Text8();
  const std::string_view userText = in.Text16(), systemText = in.Text16();

  const auto pass = passVariable.Set((flags & 1U) ? std::optional(passText) : std::nullopt);
  const auto check = checkVariable.Set((flags & 2U) ? std::optional(checkText) : std::nullopt);
  user.Set(userText);
  system.Set(systemText);
  naru::FirmwareSettingsSources sources;
  sources.useEnvironment = (flags & 4U) != 0;
  sources.files.push_back(user.Path());
  // A file that does not exist counts as one without the settings.
  sources.files.push_back((flags & 8U) ? system.Path() : user.Path() + "-missing");

  const naru::FirmwareSettingValues values = naru::ReadFirmwareSettingValues(sources);
  const bool fromPassVariable = sources.useEnvironment && pass && !pass->empty();
  const bool fromCheckVariable = sources.useEnvironment && check && !check->empty();
  if (fromPassVariable) Check(values.passPhrase == pass);
  if (fromCheckVariable) Check(values.checkLine == check);
  const std::string_view files[] = {userText, (flags & 8U) ? systemText : std::string_view{}};
  for (const auto& [value, fromVariable] :
       {std::pair{values.passPhrase, fromPassVariable}, std::pair{values.checkLine, fromCheckVariable}}) {
    if (!value || fromVariable) continue;
    Check(!value->empty());
    Check(IsLineOf(files[0], *value) || IsLineOf(files[1], *value));
  }

  std::string error;
  const auto settings = naru::LoadFirmwareSettings(sources, &error);
  if (settings) {
    Check(values.passPhrase == settings->passPhrase && values.checkLine == settings->expectedCheckLine);
    Check(!settings->passPhrase.empty() && naru::IsCheckLineText(settings->expectedCheckLine));
  } else {
    Check(!error.empty());
    Check(!values.passPhrase || !values.checkLine || !naru::IsCheckLineText(*values.checkLine));
  }
  return 0;
}
