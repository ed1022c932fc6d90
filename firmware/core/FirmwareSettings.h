#pragma once
// The two settings of the firmware update: the pass phrase the firmware files were encrypted
// with, and the check line they carry. Neither is built into the program.
#include <optional>
#include <string>
#include <vector>

namespace naru {

struct FirmwareSettings {
  std::string passPhrase;         ///< FirmwarePassPhrase; never traced or shown
  std::string expectedCheckLine;  ///< ExpectedCheckLine: 64 upper-case hexadecimal characters
};

/// Where the settings come from, highest priority first: the environment variables
/// NARU_FW_PASSPHRASE and NARU_FW_CHECKLINE, then each file in `files` in order. A file holds
/// `Key = value` lines (keys FirmwarePassPhrase, ExpectedCheckLine; '#' starts a comment line;
/// the value is the rest of the line after the '=' and the blanks that follow it).
struct FirmwareSettingsSources {
  bool useEnvironment = true;
  std::vector<std::string> files;
};

/// The files the program reads: $XDG_CONFIG_HOME/naru/firmware.conf (or
/// ~/.config/naru/firmware.conf), then /etc/naru/firmware.conf.
[[nodiscard]] FirmwareSettingsSources DefaultFirmwareSettingsSources();

/// Each setting as found, or nothing where no source has it.
struct FirmwareSettingValues {
  std::optional<std::string> passPhrase;
  std::optional<std::string> checkLine;
};
[[nodiscard]] FirmwareSettingValues ReadFirmwareSettingValues(const FirmwareSettingsSources& sources);

/// Both settings, or nothing with a message for a person in `error` when the pass phrase is
/// missing, or the check line is missing or not 64 upper-case hexadecimal characters.
[[nodiscard]] std::optional<FirmwareSettings> LoadFirmwareSettings(const FirmwareSettingsSources& sources,
                                                                   std::string* error = nullptr);

}  // namespace naru
