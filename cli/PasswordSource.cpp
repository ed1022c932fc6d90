#include "cli/PasswordSource.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "cli/platform/Terminal.h"
#include "cli/platform/UserSecretStore.h"
#include "link/Records.h"
#include "link/platform/ProcessEnvironment.h"
#include "text/CodePage.h"

namespace naru::cli {
namespace {

/// Longer lines are no password of a sensor that holds 8 characters; they are not read whole.
constexpr std::size_t kMaxLine = 256;

/// Switches the terminal's echo off for the life of the object (when standard input is one).
class EchoOff {
 public:
  EchoOff() : restore_(platform::SwitchEchoOff()) {}
  ~EchoOff() {
    if (restore_) restore_();
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  std::function<void()> restore_;
};

}  // namespace

std::optional<std::string> ReadSecretLine(std::string_view prompt) {
  const bool terminal = platform::IsTerminal(platform::StandardStream::Input);
  if (terminal) platform::WriteError(prompt);
  std::optional<EchoOff> echoOff;
  if (terminal) echoOff.emplace();
  // Byte by byte, so that a second line stays unread for the next call.
  std::string line;
  for (;;) {
    char c = 0;
    if (platform::ReadInputByte(c) != 1) {
      if (line.empty()) return std::nullopt;  // end of input before anything was given
      break;                                  // a last line without its line end
    }
    if (c == '\n') break;
    if (line.size() >= kMaxLine) {
      std::memset(line.data(), 0, line.size());
      return std::nullopt;
    }
    line.push_back(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

PasswordOutcome ObtainPassword(const CommandArgs& args, const std::string& profileDir, settings::ISecretStore& store) {
  PasswordOutcome outcome;
  if (HasFlag(args, "--password-stdin")) {
    if (auto line = ReadSecretLine("Password of the sensor: ")) {
      outcome.password = SensorPassword{SensorPassword::Kind::Typed, std::move(*line), "--password-stdin"};
    } else {
      outcome.error =
          "--password-stdin was given, but standard input ended without a line (or one far longer "
          "than a password)";
    }
    return outcome;
  }
  if (std::optional<std::string> fromEnvironment = naru::platform::EnvironmentText("NARU_PASSWORD")) {
    outcome.password = SensorPassword{SensorPassword::Kind::Typed, std::move(*fromEnvironment), "NARU_PASSWORD"};
    return outcome;
  }
  settings::RememberedPassword remembered(profileDir, store);
  settings::PasswordBytes bytes{};
  remembered.Load([&bytes](const settings::PasswordBytes& loaded) { bytes = loaded; });
  if (bytes != settings::PasswordBytes{}) {
    outcome.password = SensorPassword{SensorPassword::Kind::Remembered, std::string(bytes.begin(), bytes.end()),
                                      "the remembered password"};
    bytes.fill(0);
    return outcome;
  }
  outcome.error =
      "no password: give it with --password-stdin (one line on standard input) or in NARU_PASSWORD, "
      "or let the configurator window remember it (none is remembered for this user, or the "
      "keyring did not give it)";
  return outcome;
}

PasswordOutcome ObtainPassword(const CommandArgs& args) {
  const std::unique_ptr<settings::ISecretStore> store = platform::UserSecretStore();
  return ObtainPassword(args, naru::platform::UserProfileFolder(), *store);
}

bool MatchesSensorPassword(const SensorPassword& password, const char (&sensorPassword)[8]) {
  if (password.kind == SensorPassword::Kind::Remembered)
    return password.bytes.size() == sizeof sensorPassword &&
           std::memcmp(password.bytes.data(), sensorPassword, sizeof sensorPassword) == 0;
  // Text the sensor cannot hold (beyond its code page, or longer than its field) is not its password.
  const std::optional<std::string> typed = text::Utf8ToCodePage(password.bytes);
  return typed && *typed == FieldText(sensorPassword);
}

}  // namespace naru::cli
