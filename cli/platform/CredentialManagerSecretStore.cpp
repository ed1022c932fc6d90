/*
 * Keeps each secret as a generic Credential Manager credential whose target name is the prefix
 * followed by the key, with the secret's bytes as its blob. Every call first turns prefix and key
 * into a target name through TargetName, then calls the Cred API synchronously and hands its
 * result to `done` before returning. A system failure is reported through SystemReason as the
 * system's message followed by the numeric code. The blob the API returns and the writable copy
 * made for a write are zeroed before they are freed.
 */
#include "cli/platform/CredentialManagerSecretStore.h"

#include <windows.h>
// After windows.h, which it needs.
#include <wincred.h>

#include <cstring>
#include <optional>
#include <string>

#include "cli/platform/UserSecretStore.h"
#include "link/platform/WideText.h"

namespace naru::cli::platform {
namespace {

/// The system's words for `code`, in UTF-8, with the code itself.
std::string SystemReason(DWORD code) {
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function allocates the text itself and stores its
  // address through the pointer passed, hence the cast of &text and the LocalFree below.
  wchar_t* text = nullptr;
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason = length > 0 && text != nullptr ? Utf8FromWide(std::wstring_view(text, length)) : std::string();
  if (text != nullptr) ::LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ')) reason.pop_back();
  return reason + (reason.empty() ? "" : " ") + "(error " + std::to_string(code) + ")";
}

/// A generic credential's target name is at most this long.
constexpr std::size_t kMaxTargetName = CRED_MAX_GENERIC_TARGET_NAME_LENGTH;

// Refuses, before any API call, a name that does not convert from UTF-8, one that comes out empty
// (empty prefix and empty key), and one longer than the generic limit counted in wide characters.
std::optional<std::wstring> TargetName(const std::string& prefix, const std::string& key) {
  std::optional<std::wstring> name = WideFromUtf8(prefix + key);
  if (!name || name->empty() || name->size() > kMaxTargetName) return std::nullopt;
  return name;
}

}  // namespace

void CredentialManagerSecretStore::Read(const std::string& key, ReadDone done) {
  ReadResult result;
  const std::optional<std::wstring> target = TargetName(prefix_, key);
  PCREDENTIALW credential = nullptr;
  if (!target) {
    result.error = "the key is no name the Credential Manager takes";
  } else if (::CredReadW(target->c_str(), CRED_TYPE_GENERIC, 0, &credential) == 0) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_NOT_FOUND) result.status = ReadStatus::NotFound;
    else result.error = SystemReason(code);
  } else if (credential->AttributeCount != 0) {
    // A secret too large for one blob, which the window never stores: not read half.
    result.error = "the entry holds more than one blob";
  } else {
    result.status = ReadStatus::Ok;
    // Assigned with its size, so a blob holding zero bytes is kept whole.
    result.secret.assign(reinterpret_cast<const char*>(credential->CredentialBlob), credential->CredentialBlobSize);
  }
  // Reached on every path; only a successful CredReadW set `credential`, and its blob is wiped
  // before the API frees it.
  if (credential != nullptr) {
    if (credential->CredentialBlob != nullptr)
      ::SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    ::CredFree(credential);
  }
  done(std::move(result));
}

void CredentialManagerSecretStore::Write(const std::string& key, const std::string& secret, WriteDone done) {
  WriteResult result;
  std::optional<std::wstring> target = TargetName(prefix_, key);
  if (!target) {
    result.error = "the key is no name the Credential Manager takes";
  } else if (secret.size() > CRED_MAX_CREDENTIAL_BLOB_SIZE) {
    result.error = "the secret is larger than a credential holds";
  } else {
    // CredentialBlob is a non-const pointer, so the const `secret` is copied into a buffer that is
    // zeroed after the call.
    std::string blob = secret;  // the API takes a writable buffer
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target->data();
    credential.Persist = CRED_PERSIST_ENTERPRISE;  // as the window's store: kept with the user's roaming profile
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
    credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
    // CredWriteW creates the credential, or replaces one that already has this target name and
    // type.
    result.ok = ::CredWriteW(&credential, 0) != 0;
    if (!result.ok) result.error = SystemReason(::GetLastError());
    ::SecureZeroMemory(blob.data(), blob.size());
  }
  done(std::move(result));
}

void CredentialManagerSecretStore::Delete(const std::string& key, WriteDone done) {
  WriteResult result;
  const std::optional<std::wstring> target = TargetName(prefix_, key);
  if (!target) {
    result.error = "the key is no name the Credential Manager takes";
  } else if (::CredDeleteW(target->c_str(), CRED_TYPE_GENERIC, 0) != 0) {
    result.ok = true;
  } else if (const DWORD code = ::GetLastError(); code == ERROR_NOT_FOUND) {
    result.ok = true;  // nothing to remove is success
  } else {
    result.error = SystemReason(code);
  }
  done(std::move(result));
}

std::unique_ptr<settings::ISecretStore> UserSecretStore() { return std::make_unique<CredentialManagerSecretStore>(); }

}  // namespace naru::cli::platform
