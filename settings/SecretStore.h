#pragma once
// The user's secret store, as the remembered password needs it. Every call only starts the work:
// a store may have to ask the user first (to unlock or create a keyring), which can take as long
// as the user likes, so nobody waits for it.
#include <functional>
#include <string>

namespace naru::settings {

class ISecretStore {
 public:
  virtual ~ISecretStore() = default;

  enum class ReadStatus { Ok, NotFound, Unavailable };
  struct ReadResult {
    ReadStatus status = ReadStatus::Unavailable;
    std::string secret;  ///< when Ok
    std::string error;   ///< the store's reason when Unavailable; never a secret
  };
  struct WriteResult {
    bool ok = false;
    std::string error;  ///< the store's reason when not ok (refused, unavailable); never a secret
  };
  using ReadDone = std::function<void(ReadResult)>;
  using WriteDone = std::function<void(WriteResult)>;

  /// Starts reading the secret stored under `key`. `done` runs once on the calling thread: at once
  /// when the store can answer without waiting, otherwise later from its event loop. It never runs
  /// once the store has been destroyed.
  virtual void Read(const std::string& key, ReadDone done) = 0;
  /// Starts storing `secret` under `key`, replacing what was there; `done` runs as for Read.
  virtual void Write(const std::string& key, const std::string& secret, WriteDone done) = 0;
  /// Starts removing the secret stored under `key`; `done` runs as for Read. A key that holds
  /// nothing is removed already: that is success.
  virtual void Delete(const std::string& key, WriteDone done) = 0;
};

}  // namespace naru::settings
