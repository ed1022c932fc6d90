// naru-fwpack: makes a firmware file from an Intel HEX file.
//
// The pass phrase comes from the same settings as the update's (NARU_FW_PASSPHRASE, the user's
// and the system's firmware.conf), never from the command line, where other users could see it.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "firmware/FirmwarePacker.h"
#include "firmware/FirmwareSettings.h"
#include "firmware/LineCodec.h"
#include "naru/Version.h"

namespace {

void Usage() {
  std::cerr << "usage: naru-fwpack [--check-line HEX64 | --check-text TEXT | --no-check-line] INPUT.hex OUTPUT.hex\n"
               "       naru-fwpack --version\n"
               "  Encrypts every record line of INPUT.hex with the configured FirmwarePassPhrase and\n"
               "  appends the check line (by default the configured ExpectedCheckLine).\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> checkLine;
  bool checkGiven = false, noCheck = false;
  std::string input, output;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--check-line" || arg == "--check-text") && i + 1 < argc) {
      checkLine = arg == "--check-line" ? std::string(argv[++i]) : naru::FormCheckLine(argv[++i]);
      checkGiven = true;
    } else if (arg == "--no-check-line") {
      noCheck = true;
    } else if (arg == "-h" || arg == "--help") {
      Usage();
      return 0;
    } else if (arg == "--version") {
      std::cout << "naru-fwpack " << naru::kVersion << "\n";
      return 0;
    } else if (!arg.empty() && arg[0] == '-') {
      Usage();
      return 2;
    } else if (input.empty()) {
      input = arg;
    } else if (output.empty()) {
      output = arg;
    } else {
      Usage();
      return 2;
    }
  }
  if (input.empty() || output.empty() || (checkGiven && noCheck)) {
    Usage();
    return 2;
  }
  const auto values = naru::ReadFirmwareSettingValues(naru::DefaultFirmwareSettingsSources());
  if (!values.passPhrase) {
    std::cerr << "naru-fwpack: no firmware pass phrase is configured (FirmwarePassPhrase in "
                 "~/.config/naru/firmware.conf or /etc/naru/firmware.conf, or NARU_FW_PASSPHRASE)\n";
    return 1;
  }
  if (!checkGiven && !noCheck) {
    if (!values.checkLine) {
      std::cerr << "naru-fwpack: no check line: configure ExpectedCheckLine, or pass --check-line, --check-text "
                   "or --no-check-line\n";
      return 1;
    }
    checkLine = values.checkLine;
  }
  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::cerr << "naru-fwpack: cannot open " << input << "\n";
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string error;
  const auto packed = naru::PackFirmware(text.str(), *values.passPhrase, checkLine, &error);
  if (!packed) {
    std::cerr << "naru-fwpack: " << input << ": " << error << "\n";
    return 1;
  }
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << *packed;
  out.close();
  if (!out) {
    std::cerr << "naru-fwpack: cannot write " << output << "\n";
    return 1;
  }
  return 0;
}
