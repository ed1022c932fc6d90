#pragma once
// The process's environment variables and C stdio files, both by UTF-8 text: Windows keeps its
// environment as UTF-16 and reads a narrow file name in the ANSI code page, which loses what that
// page cannot show. One implementation per platform.
#include <cstdio>
#include <optional>
#include <string>

namespace naru::platform {

/// The value of the environment variable `name` as UTF-8; nullopt when it is not set.
[[nodiscard]] std::optional<std::string> EnvironmentText(const char* name);

/// std::fopen(path, mode) for a UTF-8 `path`; null with errno set when it cannot be opened.
[[nodiscard]] std::FILE* OpenStdioFile(const std::string& path, const char* mode);

}  // namespace naru::platform
