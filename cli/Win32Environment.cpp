// What naructl reads on Windows: the same variables as elsewhere, but the folders are Windows'.
#include "cli/Environment.h"

namespace naru::cli {

namespace {

// Each entry pairs a name with the text that describes it; EnvironmentVariables below returns
// these through a span.
constexpr EnvironmentEntry kVariables[] = {
    {"NARU_PASSWORD", "the sensor's password for the writing commands when --password-stdin is not given (even empty)"},
    {"NARU_TRACE", "a file to append the diagnostic trace to, or - for standard error; passwords never reach it"},
    {"NARU_FW_PASSPHRASE", "the firmware pass phrase, when no firmware.conf gives it"},
    {"NARU_FW_CHECKLINE", "the firmware check line, when no firmware.conf gives it"},
    {"APPDATA", "the user's roaming folder: the user's firmware.conf is naru\\firmware.conf below it"},
    {"PROGRAMDATA", "the machine's program data folder: naru\\firmware.conf below it serves every user"},
};

// These paths use Windows' %VARIABLE% form. The firmware.conf entry names both files, and the
// description says the user's file is used first.
constexpr EnvironmentEntry kFiles[] = {
    {"%LOCALAPPDATA%\\naru\\jobs.sqlite",
     "the job log: every write to a sensor, by naructl or the configurator window, with what it\n"
     "changed; 'naructl log' shows it"},
    {"%APPDATA%\\naru\\firmware.conf, %PROGRAMDATA%\\naru\\firmware.conf",
     "the firmware settings, FirmwarePassPhrase and ExpectedCheckLine, for 'firmware' (the user's\n"
     "file first)"},
    {"Windows' Credential Manager",
     "the password the configurator window remembers; the writing commands use it when neither\n"
     "--password-stdin nor NARU_PASSWORD gives one"},
};

}  // namespace

// The spans refer to the constexpr arrays in this namespace, which last for the whole program, so
// a caller may keep them.
std::span<const EnvironmentEntry> EnvironmentVariables() noexcept { return kVariables; }
std::span<const EnvironmentEntry> Files() noexcept { return kFiles; }

std::string_view SerialPortsHelp() noexcept {
  // A single literal ending in a newline, pointing to where Windows registers the serial ports
  // that exist.
  return "Serial ports: COM1 to COM255 as Windows names them, searched in that order; the ports that\n"
         "exist are those of the registry's serial port map (HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM),\n"
         "which Device Manager shows under Ports (COM & LPT).\n";
}

}  // namespace naru::cli
