#pragma once
// A folder that only its user may enter. One implementation per platform.
#include <string>

namespace naru::platform {

/// Creates the folder at `path` for this user alone (0700 on POSIX; on Windows the access list it
/// inherits from the user's own folders). False when it could not be made; a folder already there is
/// left as it is, and is also false.
bool CreatePrivateFolder(const std::string& path);

}  // namespace naru::platform
