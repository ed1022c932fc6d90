#pragma once
// The vendor's side of the firmware file: Intel HEX text in, encrypted firmware file out.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace naru {

/// The record lines of Intel HEX text, in order: each upper-cased, without its line end and
/// trailing blanks, and checked to be a well-formed record of up to 16 data bytes written in
/// hexadecimal digits only. Blank lines are
/// dropped. Nothing, with a message naming the line in `error`, when a line is not such a record.
[[nodiscard]] std::optional<std::vector<std::string>> ReadIntelHexRecords(std::string_view intelHex,
                                                                          std::string* error = nullptr);

/// Turns Intel HEX text into a firmware file: every record line (as ReadIntelHexRecords gives it)
/// is encrypted with `passPhrase` and written as one line of hexadecimal text; `checkLine`, when
/// given, is encrypted and appended as the last line. Nothing, with a message in `error`, when a
/// line is not a valid record.
[[nodiscard]] std::optional<std::string> PackFirmware(std::string_view intelHex, std::string_view passPhrase,
                                                      const std::optional<std::string>& checkLine,
                                                      std::string* error = nullptr);

}  // namespace naru
