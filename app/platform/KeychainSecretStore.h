#pragma once
// The user's secret store through QtKeychain (the desktop Secret Service on Linux, the
// Credential Manager on Windows).
#include <QObject>
#include <memory>
#include <string>

#include "app/core/SettingsModel.h"
#include "settings/SecretStore.h"

namespace naru::app {

class KeychainSecretStore final : public ISecretStore {
 public:
  /// `service` names the program's entries in the store.
  explicit KeychainSecretStore(std::string service = "naru-configurator");
  /// Jobs still running go on to their end and delete themselves; their results are dropped.
  ~KeychainSecretStore() override;

  /// Use on the thread of the QCoreApplication. Nothing waits: the desktop may show its own
  /// prompt (unlock or create a keyring) and the job ends when the user answers it.
  void Read(const std::string& key, ReadDone done) override;
  void Write(const std::string& key, const std::string& secret, WriteDone done) override;
  void Delete(const std::string& key, WriteDone done) override;

  /// Jobs of any store that have not ended yet (for tests and clean shutdown checks).
  [[nodiscard]] static int JobsInFlight();

 private:
  std::string service_;
  /// The receiver of the jobs' results: destroyed with the store, which disconnects them, so a
  /// job that ends later reaches nothing of ours.
  std::unique_ptr<QObject> results_;
};

}  // namespace naru::app
