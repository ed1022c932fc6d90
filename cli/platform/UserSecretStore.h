#pragma once
// The user's own secret store and profile folder, where the window remembers the password:
// naructl reads the same entries. One implementation per platform (the store's own file).
#include <memory>
#include <string>

#include "settings/SecretStore.h"

namespace naru::cli::platform {

/// The user's secret store: the Secret Service through libsecret on Linux, the Credential
/// Manager on Windows.
[[nodiscard]] std::unique_ptr<settings::ISecretStore> UserSecretStore();

/// The user's profile folder, where the window keeps its password file: $HOME on Linux, the
/// profile folder (C:\Users\NAME) on Windows. Empty when the system names none.
[[nodiscard]] std::string UserProfileFolder();

}  // namespace naru::cli::platform
