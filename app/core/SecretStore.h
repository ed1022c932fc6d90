#pragma once
// The user's secret store, as the remembered password needs it.
#include <string>

namespace naru::app {

class ISecretStore {
 public:
  virtual ~ISecretStore() = default;

  enum class ReadStatus { Ok, NotFound, Unavailable };
  /// Reads the secret stored under `key` into `secret`.
  [[nodiscard]] virtual ReadStatus Read(const std::string& key, std::string& secret) = 0;
  /// Stores `secret` under `key`, replacing what was there; false when the store is unavailable
  /// or refuses.
  [[nodiscard]] virtual bool Write(const std::string& key, const std::string& secret) = 0;
};

}  // namespace naru::app
