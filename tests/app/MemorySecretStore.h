#pragma once
// A secret store in memory, for tests that are not about the real store; it can play an
// unavailable store too.
#include <map>
#include <string>

#include "app/core/SecretStore.h"

namespace naru::testing {

class MemorySecretStore : public app::ISecretStore {
 public:
  ReadStatus Read(const std::string& key, std::string& secret) override {
    if (!available) return ReadStatus::Unavailable;
    const auto it = secrets.find(key);
    if (it == secrets.end()) return ReadStatus::NotFound;
    secret = it->second;
    return ReadStatus::Ok;
  }
  bool Write(const std::string& key, const std::string& secret) override {
    if (!available) return false;
    secrets[key] = secret;
    ++writes;
    return true;
  }

  bool available = true;
  int writes = 0;
  std::map<std::string, std::string> secrets;
};

}  // namespace naru::testing
