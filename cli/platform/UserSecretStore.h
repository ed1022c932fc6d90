#pragma once
// The user's own secret store, where the window remembers the password: naructl reads the same
// entries. One implementation per platform (the store's own file).
#include <memory>

#include "settings/SecretStore.h"

namespace naru::cli::platform {

/// The user's secret store: the Secret Service through libsecret on Linux, the Credential
/// Manager on Windows.
[[nodiscard]] std::unique_ptr<settings::ISecretStore> UserSecretStore();

}  // namespace naru::cli::platform
