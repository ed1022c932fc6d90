#pragma once
// The user's secret store on Windows: generic credentials of the Credential Manager, one per key,
// exactly as the window's QtKeychain store makes them: the key is the credential's target name,
// its secret the credential's blob, byte for byte.
#include <string>

#include "settings/SecretStore.h"

namespace naru::cli::platform {

class CredentialManagerSecretStore final : public settings::ISecretStore {
 public:
  /// `prefix` goes before every key in the target name: empty for the window's own entries (its
  /// store names them by the key alone); a test keeps its entries apart with one.
  explicit CredentialManagerSecretStore(std::string prefix = {}) : prefix_(std::move(prefix)) {}

  /// The calls answer before they return: the Credential Manager never waits for the user.
  void Read(const std::string& key, ReadDone done) override;
  void Write(const std::string& key, const std::string& secret, WriteDone done) override;
  void Delete(const std::string& key, WriteDone done) override;

 private:
  std::string prefix_;
};

}  // namespace naru::cli::platform
