#pragma once
// Where naructl takes the sensor's password from. Never from an argument: other users can read
// a process's arguments in the process list.
#include <cstdint>
#include <optional>
#include <string>

#include "app/core/PasswordFile.h"
#include "cli/Command.h"

namespace naru::cli {

/// The password for the sensor with serial number `serialId`, or the reason there is none.
struct ObtainedPassword {
  std::optional<app::PasswordBytes> password;  ///< the 8 bytes as the sensor keeps them, zero-padded
  std::string error;                           ///< when there is no password; never holds one
};

/// Reads the password from NARU_PASSWORD (UTF-8, at most 8 characters of the sensor's code page).
[[nodiscard]] ObtainedPassword ObtainPassword(const CommandArgs& args, std::uint32_t serialId);

}  // namespace naru::cli
