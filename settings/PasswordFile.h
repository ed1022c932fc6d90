#pragma once
// The remembered password: the secret lives in the user's secret store; the password file
// ".kevo/kevo.pw" in the profile folder holds only the reference to it. The earlier layout of the
// file (a 32-bit integer and the 8 password bytes in the clear) is still read, and replaced the
// next time a password is remembered (or removed, when the store refuses the new one).
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "settings/SecretStore.h"

namespace naru::settings {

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
  RememberedPassword(std::string profileDir, ISecretStore& store);

  using LoadDone = std::function<void(const PasswordBytes&)>;
  /// Starts reading the remembered password; `done` gets it, or 8 zero bytes when there is none:
  /// no file, an unreadable or unrecognised file, an earlier-layout file of the wrong size, or a
  /// secret the store does not give. `done` runs at once when the file alone decides, otherwise
  /// when the store answers (never once the store is gone). Safe to destroy this object first.
  void Load(LoadDone done);

  enum class StoreResult {
    Stored,          ///< in the secret store, with the reference in the file
    NoSecretStore,   ///< the store refused or is unavailable: nothing written, no file left
    FileNotWritten,  ///< the secret is stored but the reference file could not be written
    Superseded,      ///< a later Store decides what is remembered; this one changed no file
  };
  struct StoreOutcome {
    StoreResult result = StoreResult::NoSecretStore;
    std::string reason;  ///< why it was not remembered (the store's words, or the file's path)
  };
  using StoreDone = std::function<void(const StoreOutcome&)>;
  /// Starts remembering `password`: the secret goes to the store and, once the store has taken
  /// it, the reference to the file. When the store refuses, the password file is removed (in
  /// either layout), so that no earlier password stays referenced. Never writes the password
  /// itself to disk. `done` runs as for Load; safe to destroy this object first.
  void Store(const PasswordBytes& password, StoreDone done);

  enum class ForgetResult {
    Forgotten,          ///< the secret has left the store and the file is gone
    NothingRemembered,  ///< there was no password file of ours
    StoreRefused,       ///< the store kept the secret; the file stays, so it can be tried again
  };
  struct ForgetOutcome {
    ForgetResult result = ForgetResult::NothingRemembered;
    std::string reason;  ///< the store's words when it refused
  };
  using ForgetDone = std::function<void(const ForgetOutcome&)>;
  /// Starts forgetting the remembered password: the secret is removed from the store and then the
  /// password file. A file in the earlier layout is removed at once. A Store still running is
  /// superseded, so it writes no file afterwards. `done` runs as for Load.
  void Forget(ForgetDone done);

 private:
  /// What the store's answers need; shared with them, so they never reach into this object.
  struct State {
    std::string profileDir;
    std::string key;           ///< the key in use this run, once chosen
    unsigned long latest = 0;  ///< the number of the latest Store
  };
  std::shared_ptr<State> state_;
  ISecretStore& store_;
};

/// The key named by a reference-form file's content; empty when the content is not one.
[[nodiscard]] std::string ParseReference(const std::string& content);

}  // namespace naru::settings
