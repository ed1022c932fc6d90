#pragma once
// The user's secret store through QtKeychain (the desktop Secret Service on Linux).
#include <string>

#include "app/core/SecretStore.h"

namespace naru::app {

class KeychainSecretStore final : public ISecretStore {
 public:
  /// `service` names the program's entries in the store.
  explicit KeychainSecretStore(std::string service = "naru-configurator", int timeoutMs = 15000)
      : service_(std::move(service)), timeoutMs_(timeoutMs) {}

  /// Run on the thread of the QCoreApplication; each call waits for the store's answer (with a
  /// time limit) in a local event loop.
  ReadStatus Read(const std::string& key, std::string& secret) override;
  bool Write(const std::string& key, const std::string& secret) override;

  /// The store's last error text, for diagnostics (never a secret).
  [[nodiscard]] const std::string& lastError() const { return lastError_; }

 private:
  std::string service_;
  int timeoutMs_;
  std::string lastError_;
};

}  // namespace naru::app
