#pragma once
// The user's secret store through libsecret's C API, for naructl, which has no Qt. It reads and
// writes exactly the entries that the window's QtKeychain store makes: schema "org.qt.keychain",
// attributes "server" (the service), "user" (the key) and "type" ("base64" for binary data,
// whose secret is then its base64 text; "plaintext" otherwise).
#include <string>

#include "settings/SecretStore.h"

namespace naru::cli::platform {

class LibsecretSecretStore final : public settings::ISecretStore {
 public:
  /// `service` names the program's entries, as the window's store names them.
  explicit LibsecretSecretStore(std::string service = "naru-configurator") : service_(std::move(service)) {}

  /// The calls wait for the Secret Service and call `done` before they return: a command-line
  /// run has no event loop, and nothing else waits on it. Without a session bus or Secret
  /// Service the answer is Unavailable with libsecret's reason.
  void Read(const std::string& key, ReadDone done) override;
  void Write(const std::string& key, const std::string& secret, WriteDone done) override;
  /// Removes the entry whatever its "type".
  void Delete(const std::string& key, WriteDone done) override;

 private:
  std::string service_;
};

}  // namespace naru::cli::platform
