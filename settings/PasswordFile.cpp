#include "settings/PasswordFile.h"

#include <cstdint>
#include <optional>
#include <random>
#include <span>

#include "link/Trace.h"
#include "link/platform/AtomicFile.h"
#include "link/platform/PrivateFolder.h"
#include "link/platform/RegularFile.h"

namespace naru::settings {
namespace {

constexpr std::size_t kLegacySize = 12;
constexpr std::size_t kKeyHexDigits = 32;
constexpr std::size_t kMaxFileSize = 4096;

/// The file's first bytes, a little more than a password file of ours can hold; empty when it
/// cannot be read or is not a regular file.
std::optional<std::string> ReadSmallFile(const std::string& path) {
  platform::FileError error;
  platform::RegularFile file = platform::RegularFile::Open(path, platform::FileAccess::Read, error);
  if (!file.IsOpen()) return std::nullopt;
  std::string content(kMaxFileSize + 1, '\0');
  const std::size_t got =
      platform::ReadPrefix(file, std::span(reinterpret_cast<std::uint8_t*>(content.data()), content.size()), error);
  if (error) return std::nullopt;
  content.resize(got);
  return content;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

std::string NewKey() {
  std::random_device random;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string key;
  for (std::size_t i = 0; i < kKeyHexDigits; ++i) key.push_back(kDigits[random() & 15U]);
  return key;
}

/// Writes the file for its user alone, beside its final name, and renames it over, so a failure
/// never leaves half a file.
bool WriteFileAtomically(const std::string& path, const std::string& content) {
  std::string error;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(content.data());
  return platform::WriteFileAtomically(path, std::span(bytes, content.size()), error, platform::FilePrivacy::Private);
}

}  // namespace

std::string PasswordFolder(const std::string& profileDir) { return profileDir + "/.kevo"; }
std::string PasswordFilePath(const std::string& profileDir) { return PasswordFolder(profileDir) + "/kevo.pw"; }

void CreatePasswordFolder(const std::string& profileDir) {
  if (profileDir.empty()) return;
  (void)platform::CreatePrivateFolder(PasswordFolder(profileDir));
}

std::string ParseReference(const std::string& content) {
  const std::string magic = std::string(kPasswordFileMagic) + "\nkey ";
  if (content.compare(0, magic.size(), magic) != 0) return {};
  const std::string rest = content.substr(magic.size());
  if (rest.size() < kKeyHexDigits) return {};
  const std::string key = rest.substr(0, kKeyHexDigits);
  for (const char c : key)
    if (!IsHex(c)) return {};
  const std::string tail = rest.substr(kKeyHexDigits);
  if (tail != "\n" && !tail.empty()) return {};
  return key;
}

RememberedPassword::RememberedPassword(std::string profileDir, ISecretStore& store)
    : state_(std::make_shared<State>()), store_(store) {
  state_->profileDir = std::move(profileDir);
}

void RememberedPassword::Load(LoadDone done) {
  PasswordBytes password{};
  if (state_->profileDir.empty()) return done(password);
  const auto content = ReadSmallFile(PasswordFilePath(state_->profileDir));
  if (!content) return done(password);
  if (content->size() == kLegacySize) {
    // Earlier layout: bytes 0..3 an integer that is not used, bytes 4..11 the password.
    for (std::size_t i = 0; i < password.size(); ++i) password[i] = (*content)[4 + i];
    return done(password);
  }
  const std::string key = ParseReference(*content);
  if (key.empty()) {
    NARU_TRACE("Password file is not recognised\r\n");
    return done(password);
  }
  store_.Read(key, [done = std::move(done)](ISecretStore::ReadResult read) {
    PasswordBytes remembered{};
    if (read.status != ISecretStore::ReadStatus::Ok || read.secret.size() != remembered.size()) {
      NARU_TRACE("Remembered password is not available from the secret store\r\n");
      return done(remembered);
    }
    for (std::size_t i = 0; i < remembered.size(); ++i) remembered[i] = read.secret[i];
    done(remembered);
  });
}

void RememberedPassword::Store(const PasswordBytes& password, StoreDone done) {
  // The key of the existing reference is reused, so the store keeps one entry for this user.
  std::string key;
  if (const auto content = ReadSmallFile(PasswordFilePath(state_->profileDir))) key = ParseReference(*content);
  if (key.empty()) key = state_->key;
  if (key.empty()) key = NewKey();
  state_->key = key;
  const unsigned long number = ++state_->latest;

  store_.Write(key, std::string(password.begin(), password.end()),
               [state = state_, number, key, done = std::move(done)](const ISecretStore::WriteResult& written) {
                 StoreOutcome outcome;
                 if (number != state->latest) {
                   outcome.result = StoreResult::Superseded;
                   return done(outcome);
                 }
                 const std::string path = PasswordFilePath(state->profileDir);
                 if (!written.ok) {
                   // Nothing written, and nothing stale left: the file named (or, in the earlier
                   // layout, held) a password that is no longer the one confirmed.
                   if (!state->profileDir.empty()) (void)platform::RemoveFile(path);
                   NARU_TRACE("Password is not remembered: the secret store refused it\r\n");
                   outcome.result = StoreResult::NoSecretStore;
                   outcome.reason = written.error.empty() ? std::string("no reason given") : written.error;
                   return done(outcome);
                 }
                 CreatePasswordFolder(state->profileDir);
                 if (state->profileDir.empty() ||
                     !WriteFileAtomically(path, std::string(kPasswordFileMagic) + "\nkey " + key + "\n")) {
                   NARU_TRACE("Error: create file \r\n");
                   outcome.result = StoreResult::FileNotWritten;
                   outcome.reason = state->profileDir.empty() ? std::string("no profile folder") : path;
                   return done(outcome);
                 }
                 outcome.result = StoreResult::Stored;
                 done(outcome);
               });
}

void RememberedPassword::Forget(ForgetDone done) {
  ++state_->latest;  // an answer to an earlier Store must not write the file again
  ForgetOutcome outcome;
  if (state_->profileDir.empty()) return done(outcome);
  const std::string path = PasswordFilePath(state_->profileDir);
  const auto content = ReadSmallFile(path);
  std::string key = state_->key;
  if (content && content->size() == kLegacySize) {
    (void)platform::RemoveFile(path);
    outcome.result = ForgetResult::Forgotten;
    if (key.empty()) return done(outcome);
  } else if (content) {
    if (const std::string named = ParseReference(*content); !named.empty()) key = named;
  }
  if (key.empty()) return done(outcome);
  state_->key.clear();
  store_.Delete(key, [state = state_, key, path, done = std::move(done)](const ISecretStore::WriteResult& deleted) {
    ForgetOutcome answer;
    if (!deleted.ok) {
      if (state->key.empty()) state->key = key;  // still stored: the next try must find it
      answer.result = ForgetResult::StoreRefused;
      answer.reason = deleted.error.empty() ? std::string("no reason given") : deleted.error;
      return done(answer);
    }
    // Only a file that still names a secret of ours goes; anything else is not ours to remove.
    if (const auto now = ReadSmallFile(path); now && !ParseReference(*now).empty()) (void)platform::RemoveFile(path);
    answer.result = ForgetResult::Forgotten;
    done(answer);
  });
}

}  // namespace naru::settings
