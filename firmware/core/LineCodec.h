#pragma once
// The outer layer of a firmware file: each line is the hexadecimal text of one message that was
// encrypted and authenticated on its own with the firmware pass phrase.
#include <optional>
#include <string>
#include <string_view>

namespace naru {

/// Hex-decodes `line` and decrypts and authenticates it with `passPhrase` (AES-128, SHA-256 key
/// derivation with an 8-byte salt and 2500 rounds, HMAC-SHA-256). Returns the plaintext, or
/// nothing when the library rejects the line (too short, wrong pass phrase, bad padding, failed
/// authentication). Never throws. Costs one key derivation (about 0.2 ms).
[[nodiscard]] std::optional<std::string> DecryptFirmwareLine(std::string_view line, std::string_view passPhrase);

/// The packer's side: encrypts `plain` with a fresh salt and returns it as upper-case hexadecimal
/// text, the form DecryptFirmwareLine reads.
[[nodiscard]] std::string EncryptFirmwareLine(std::string_view plain, std::string_view passPhrase);

/// The check line formed from `input`: SHA-256 as 64 upper-case hexadecimal characters.
[[nodiscard]] std::string FormCheckLine(std::string_view input);

/// True for a text of exactly 64 characters '0'-'9', 'A'-'F'.
[[nodiscard]] bool IsCheckLineText(std::string_view text) noexcept;

}  // namespace naru
