#pragma once
// The remembered password: the secret lives in the user's secret store; the password file
// ".kevo/kevo.pw" in the profile folder holds only the reference to it. The earlier layout of the
// file (a 32-bit integer and the 8 password bytes in the clear) is still read, and replaced the
// next time a password is remembered.
#include <array>
#include <string>

#include "app/core/SecretStore.h"

namespace naru::app {

using PasswordBytes = std::array<char, 8>;

/// The first byte of `password` until the sensor's password is known: a control character that
/// no password box accepts, so nothing typed or remembered can match it.
inline constexpr char kPasswordPlaceholder = '\x01';

/// "<profile>/.kevo" and "<profile>/.kevo/kevo.pw".
[[nodiscard]] std::string PasswordFolder(const std::string& profileDir);
[[nodiscard]] std::string PasswordFilePath(const std::string& profileDir);
/// Creates "<profile>/.kevo" (owner only); an existing folder or a failure is ignored.
void CreatePasswordFolder(const std::string& profileDir);

/// The first line of a password file in the reference form.
inline constexpr const char* kPasswordFileMagic = "NARU password reference 1";

class RememberedPassword {
 public:
  RememberedPassword(std::string profileDir, ISecretStore& store) : profileDir_(std::move(profileDir)), store_(store) {}

  /// The remembered password, or 8 zero bytes when there is none: no file, an unreadable or
  /// unrecognised file, an earlier-layout file of the wrong size, or a secret the store does not
  /// give.
  [[nodiscard]] PasswordBytes Load();

  enum class StoreResult {
    Stored,          ///< in the secret store, with the reference in the file
    NoSecretStore,   ///< the store refused or is unavailable: nothing was written anywhere
    FileNotWritten,  ///< the secret is stored but the reference file could not be written
  };
  /// Remembers `password`: the secret goes to the store, the reference to the file. Never writes
  /// the password itself to disk.
  [[nodiscard]] StoreResult Store(const PasswordBytes& password);

 private:
  std::string profileDir_;
  ISecretStore& store_;
};

/// The key named by a reference-form file's content; empty when the content is not one.
[[nodiscard]] std::string ParseReference(const std::string& content);

}  // namespace naru::app
