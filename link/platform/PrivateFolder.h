#pragma once
// A folder that only its user may enter. One implementation per platform.
#include <string>

namespace naru::platform {

/// Creates the folder at `path` for this user alone (0700 on POSIX; on Windows the access list it
/// inherits from the user's own folders). False with errno set when it could not be made (EEXIST: a
/// folder or file is already there, and is left as it is).
bool CreatePrivateFolder(const std::string& path);

}  // namespace naru::platform
