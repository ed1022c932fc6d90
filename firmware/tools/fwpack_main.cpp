// naru-fwpack: makes a firmware file from an Intel HEX file.
//
// The pass phrase comes from the same settings as the update's (NARU_FW_PASSPHRASE, the user's
// and the system's firmware.conf), never from the command line, where other users could see it.
#include <cstdio>
#include <iostream>
#include <string>

#include "firmware/core/FirmwareFile.h"
#include "firmware/core/FirmwarePacker.h"
#include "firmware/core/FirmwareSettings.h"
#include "firmware/core/LineCodec.h"
#include "link/platform/AtomicFile.h"
#include "link/platform/RegularFile.h"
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
    // An option that needs a value but comes last on the line fails this test and falls through to
    // the dash branch below, which prints the usage and exits with 2.
    if ((arg == "--check-line" || arg == "--check-text") && i + 1 < argc) {
      // --check-line takes its text as given, while --check-text passes its text through
      // FormCheckLine; if either is repeated, the last one wins.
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
  // Exit codes: 2 for a malformed command line, 1 for missing settings or any file or packing
  // failure, 0 for success.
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
  // The configured check line is used only when the command line said nothing about it, so an
  // explicit option overrides the settings.
  if (!checkGiven && !noCheck) {
    if (!values.checkLine) {
      std::cerr << "naru-fwpack: no check line: configure ExpectedCheckLine, or pass --check-line, --check-text "
                   "or --no-check-line\n";
      return 1;
    }
    checkLine = values.checkLine;
  }
  // A HEX file too large to make a firmware file of is refused at the open.
  naru::platform::FileError fileError;
  naru::platform::RegularFile in = naru::platform::RegularFile::Open(input, naru::platform::FileAccess::Read, fileError,
                                                                     naru::CFirmwareFile::kMaxFileSize);
  // If the open failed, fileError is already set and no read is attempted, so the message below
  // can tell "open" from "read" by whether the file is open.
  const std::vector<std::uint8_t> bytes =
      in.IsOpen() ? naru::platform::ReadWhole(in, naru::CFirmwareFile::kMaxFileSize, fileError)
                  : std::vector<std::uint8_t>{};
  if (fileError) {
    std::cerr << "naru-fwpack: cannot " << (in.IsOpen() ? "read " : "open ") << input << ": " << fileError.Reason()
              << "\n";
    return 1;
  }
  std::string error;
  // checkLine is nullopt only under --no-check-line; every other path has filled it or already
  // returned.
  const auto packed =
      naru::PackFirmware(std::string(bytes.begin(), bytes.end()), *values.passPhrase, checkLine, &error);
  if (!packed) {
    std::cerr << "naru-fwpack: " << input << ": " << error << "\n";
    return 1;
  }
  // WriteFileAtomically takes bytes, so the packed text is viewed as a byte span without copying.
  const std::span packedBytes(reinterpret_cast<const std::uint8_t*>(packed->data()), packed->size());
  if (!naru::platform::WriteFileAtomically(output, packedBytes, error)) {
    std::cerr << "naru-fwpack: cannot write " << output << ": " << error << "\n";
    return 1;
  }
  return 0;
}
