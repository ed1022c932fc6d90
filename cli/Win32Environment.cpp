// What naructl reads on Windows: the same variables as elsewhere, but the folders are Windows'.
#include "cli/Environment.h"

namespace naru::cli {

namespace {

constexpr EnvironmentEntry kVariables[] = {
    {"NARU_PASSWORD", "the sensor's password for the writing commands when --password-stdin is not given (even empty)"},
    {"NARU_TRACE", "a file to append the diagnostic trace to, or - for standard error; passwords never reach it"},
    {"NARU_FW_PASSPHRASE", "the firmware pass phrase, when no firmware.conf gives it"},
    {"NARU_FW_CHECKLINE", "the firmware check line, when no firmware.conf gives it"},
};

constexpr EnvironmentEntry kFiles[] = {
    {"%LOCALAPPDATA%\\naru\\jobs.sqlite",
     "the job log: every write to a sensor, by naructl or the configurator window, with what it\n"
     "changed; 'naructl log' shows it"},
    {"Windows' Credential Manager",
     "the password the configurator window remembers; the writing commands use it when neither\n"
     "--password-stdin nor NARU_PASSWORD gives one"},
};

}  // namespace

std::span<const EnvironmentEntry> EnvironmentVariables() noexcept { return kVariables; }
std::span<const EnvironmentEntry> Files() noexcept { return kFiles; }

}  // namespace naru::cli
