/*
 * Holds the fixed tables of environment variables and files naructl reads, each with its help
 * text, and the COM-to-device table used in the help. Each accessor returns a view of constexpr
 * static data, so the views stay valid for the whole run.
 */
#include "cli/Environment.h"

namespace naru::cli {

namespace {

// Longer texts are split with \n to keep each line within 80 characters; the last entry's name
// groups three variables that share one text.
constexpr EnvironmentEntry kVariables[] = {
    {"NARU_PORT_DIR",
     "a folder whose entries COM1..COM255 are the serial ports (normally symbolic links to devices,\n"
     "e.g. ln -s /dev/ttyUSB0 DIR/COM1); without it COMn is the device of the table under Serial ports"},
    {"NARU_PASSWORD", "the sensor's password for the writing commands when --password-stdin is not given (even empty)"},
    {"NARU_TRACE", "a file to append the diagnostic trace to, or - for standard error; passwords never reach it"},
    {"NARU_FW_PASSPHRASE", "the firmware pass phrase, when no firmware.conf gives it"},
    {"NARU_FW_CHECKLINE", "the firmware check line, when no firmware.conf gives it"},
    {"HOME",
     "the user's folder: the job log, firmware.conf and the password the configurator window\n"
     "remembers are found below it"},
    {"XDG_DATA_HOME", "where the job log is kept (naru/jobs.sqlite below it); ~/.local/share without it"},
    {"XDG_CONFIG_HOME", "where the user's firmware.conf is (naru/firmware.conf below it); ~/.config without it"},
    {"QT_QPA_PLATFORM", "the drawing back end of 'report'; offscreen when it is not set, so that no display is needed"},
    {"LANG, LC_ALL, LC_CTYPE", "the terminal's character set: with UTF-8, 'log' prints text such as Ü as it is"},
};

// Each name gives the XDG path with its default in parentheses; the firmware.conf entry names two
// files, the user's first.
constexpr EnvironmentEntry kFiles[] = {
    {"$XDG_DATA_HOME/naru/jobs.sqlite (~/.local/share/naru/jobs.sqlite)",
     "the job log: every write to a sensor, by naructl or the configurator window, with what it\n"
     "changed; 'naructl log' shows it"},
    {"$XDG_CONFIG_HOME/naru/firmware.conf (~/.config/naru/firmware.conf), /etc/naru/firmware.conf",
     "the firmware settings, FirmwarePassPhrase and ExpectedCheckLine, for 'firmware' (the user's\n"
     "file first)"},
    {"~/.config/naru/naru-configurator.conf", "the configurator window's settings; naructl does not read it"},
    {"~/.kevo/kevo.pw",
     "the reference to the password the configurator window remembers (the password itself is in the\n"
     "keyring); the writing commands use it when neither --password-stdin nor NARU_PASSWORD gives one"},
};

}  // namespace

std::span<const EnvironmentEntry> EnvironmentVariables() noexcept { return kVariables; }
std::span<const EnvironmentEntry> Files() noexcept { return kFiles; }

// The blocks are consecutive: COM65 is /dev/ttyACM0 (65 - 65), COM160 is /dev/ttyS31 (160 - 129),
// and COM255 is /dev/ttyAMA94 (255 - 161).
std::string_view SerialPortsHelp() noexcept {
  return "Serial ports: COM1 to COM255, searched in that order. With NARU_PORT_DIR=DIR, COMn is DIR/COMn;\n"
         "without it:\n"
         "  COM1-COM64     /dev/ttyUSB0-63\n"
         "  COM65-COM128   /dev/ttyACM0-63\n"
         "  COM129-COM160  /dev/ttyS0-31\n"
         "  COM161-COM255  /dev/ttyAMA0-94\n";
}

}  // namespace naru::cli
