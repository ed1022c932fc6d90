/*
 * Wraps Crypto++ pipelines for the lines of a firmware file: each line is decrypted or encrypted
 * on its own with a key derived from the pass phrase, and carried as hexadecimal text. The check
 * line is the SHA-256 of its input in the same upper-case hexadecimal form that IsCheckLineText
 * accepts.
 */
#include "firmware/core/LineCodec.h"

#include <crypto++/default.h>
#include <crypto++/filters.h>
#include <crypto++/hex.h>
#include <crypto++/hmac.h>
#include <crypto++/rijndael.h>
#include <crypto++/sha.h>

#include <exception>

namespace naru {
namespace {

// The same parameters as the library's default pass-phrase encryptor: block size 16, key
// length 16, digest size 32, salt length 8, 2500 key-derivation rounds.
using Parameters = CryptoPP::DataParametersInfo<16, 16, 32, 8, 2500>;
using LineDecryptor =
    CryptoPP::DataDecryptorWithMAC<CryptoPP::Rijndael, CryptoPP::SHA256, CryptoPP::HMAC<CryptoPP::SHA256>, Parameters>;
using LineEncryptor =
    CryptoPP::DataEncryptorWithMAC<CryptoPP::Rijndael, CryptoPP::SHA256, CryptoPP::HMAC<CryptoPP::SHA256>, Parameters>;

// Views the text's bytes in place. The view must stay alive while the pipeline runs, which holds
// because each pipeline finishes inside its StringSource constructor.
const CryptoPP::byte* Bytes(std::string_view text) { return reinterpret_cast<const CryptoPP::byte*>(text.data()); }

}  // namespace

std::optional<std::string> DecryptFirmwareLine(std::string_view line, std::string_view passPhrase) {
  // Library and standard exceptions are both caught below, so a malformed or wrongly keyed line
  // ends as nothing rather than as a throw.
  try {
    std::string plain;
    // A new chain for every line: the salt, and so the key, differs from line to line.
    CryptoPP::StringSource source(Bytes(line), line.size(), true,
                                  new CryptoPP::HexDecoder(new LineDecryptor(Bytes(passPhrase), passPhrase.size(),
                                                                             new CryptoPP::StringSink(plain), true)));
    return plain;
  } catch (const CryptoPP::Exception&) {
    return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string EncryptFirmwareLine(std::string_view plain, std::string_view passPhrase) {
  std::string hex;
  CryptoPP::StringSource source(
      Bytes(plain), plain.size(), true,
      new LineEncryptor(Bytes(passPhrase), passPhrase.size(), new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex))));
  return hex;
}

std::string FormCheckLine(std::string_view input) {
  std::string hex;
  CryptoPP::SHA256 hash;
  CryptoPP::StringSource source(
      Bytes(input), input.size(), true,
      new CryptoPP::HashFilter(hash, new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex))));
  // 32 digest bytes give 64 hexadecimal characters.
  return hex;
}

bool IsCheckLineText(std::string_view text) noexcept {
  // Lower-case digits are refused, matching the upper-case output of FormCheckLine.
  if (text.size() != 64) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

}  // namespace naru
