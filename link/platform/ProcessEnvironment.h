#pragma once
// The process's environment variables, the user's folder and C stdio files, all by UTF-8 text:
// Windows keeps its
// environment as UTF-16 and reads a narrow file name in the ANSI code page, which loses what that
// page cannot show. One implementation per platform.
#include <cstdio>
#include <optional>
#include <string>

namespace naru::platform {

/// The value of the environment variable `name` as UTF-8; nullopt when it is not set.
[[nodiscard]] std::optional<std::string> EnvironmentText(const char* name);

/// The user's own folder as UTF-8: $HOME on POSIX, the profile folder (C:\Users\NAME) on Windows.
/// The window and naructl both keep the remembered password's reference below it. Empty when the
/// system names none.
[[nodiscard]] std::string UserProfileFolder();

/// std::fopen(path, mode) for a UTF-8 `path`; null with errno set when it cannot be opened.
[[nodiscard]] std::FILE* OpenStdioFile(const std::string& path, const char* mode);

}  // namespace naru::platform
