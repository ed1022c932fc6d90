#pragma once
// The vendor's side of the firmware file: Intel HEX text in, encrypted firmware file out.
#include <optional>
#include <string>
#include <string_view>

namespace naru {

/// Turns Intel HEX text into a firmware file: every record line (upper-cased, checked to be a
/// well-formed record) is encrypted with `passPhrase` and written as one line of hexadecimal
/// text; `checkLine`, when given, is encrypted and appended as the last line. Blank lines are
/// dropped. Nothing, with a message in `error`, when a line is not a valid record.
[[nodiscard]] std::optional<std::string> PackFirmware(std::string_view intelHex, std::string_view passPhrase,
                                                      const std::optional<std::string>& checkLine,
                                                      std::string* error = nullptr);

}  // namespace naru
