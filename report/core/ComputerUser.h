#pragma once
// The computer's user who writes a report, from the operating system's account database: an
// environment variable such as USER could be set to any name by anyone.
#include <string>
#include <string_view>

namespace naru::report {

/// The user as the report names them.
struct ComputerUser {
  std::string login;     ///< the account's login name
  std::string fullName;  ///< the full name from the account's comment field; may be empty

  /// "Full Name (login)", or the login alone when there is no full name.
  [[nodiscard]] std::string Display() const;
};

/// The full name in an account's comment field (GECOS): its first comma-separated part, with
/// "&" standing for the login capitalised, as finger reads it.
[[nodiscard]] std::string FullNameFromGecos(std::string_view gecos, std::string_view login);

/// The account of the process's real user. An account that the database does not know is named
/// by its number ("uid 1234").
[[nodiscard]] ComputerUser CurrentComputerUser();

}  // namespace naru::report
