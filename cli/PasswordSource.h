#pragma once
// Where a writing command of naructl takes the sensor's password from, and how it is checked.
// Never from an argument: other users of the computer can read those in the process list.
#include <optional>
#include <string>
#include <string_view>

#include "cli/Command.h"
#include "settings/PasswordFile.h"
#include "settings/SecretStore.h"

namespace naru::cli {

/// A password as naructl obtained it. Its bytes never reach any output, trace or message.
struct SensorPassword {
  enum class Kind {
    Typed,       ///< text given by the user (standard input, NARU_PASSWORD), UTF-8
    Remembered,  ///< the 8 bytes the window remembered for this user
  };
  Kind kind = Kind::Typed;
  std::string bytes;
  /// Where it came from, for messages: "--password-stdin", "NARU_PASSWORD", "the remembered password".
  std::string_view source;
};

struct PasswordOutcome {
  std::optional<SensorPassword> password;
  std::string error;  ///< why there is none (never a password)
};

/// Reads one line of standard input (without its line end) for a password; nothing at the end
/// of input or for a line longer than anything a password box takes. When standard input is a
/// terminal, `prompt` goes to standard error and the typed characters are not echoed.
[[nodiscard]] std::optional<std::string> ReadSecretLine(std::string_view prompt);

/// The password for a writing command, in this order: one line of standard input when
/// --password-stdin was given; the environment variable NARU_PASSWORD (even empty); the password
/// that the window remembered for the user with the profile folder `profileDir` (its reference
/// file and `store`). An all-zero remembered password counts as none.
[[nodiscard]] PasswordOutcome ObtainPassword(const CommandArgs& args, const std::string& profileDir,
                                             settings::ISecretStore& store);

/// The same with the user's own profile folder ($HOME) and secret store (libsecret).
[[nodiscard]] PasswordOutcome ObtainPassword(const CommandArgs& args);

/// Whether `password` is the sensor's, compared as the window compares: a remembered password
/// byte for byte over all 8 bytes, a typed one as text against the sensor's password up to its
/// first zero byte, exactly and case-sensitively.
[[nodiscard]] bool MatchesSensorPassword(const SensorPassword& password, const char (&sensorPassword)[8]);

}  // namespace naru::cli
