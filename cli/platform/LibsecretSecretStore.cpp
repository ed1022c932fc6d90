/*
 * Reads and writes the Secret Service entries that QtKeychain makes, through libsecret's blocking
 * calls, so each call hands its result to `done` before returning. A read looks first for a
 * "base64" entry and then for a "plaintext" one. A write always stores the base64 form. A delete
 * leaves out "type", so it removes either form.
 */
#include "cli/platform/LibsecretSecretStore.h"

#include <libsecret/secret.h>

#include <cstring>
#include <memory>

namespace naru::cli::platform {
namespace {

/// The schema under which QtKeychain keeps its entries on the Secret Service.
const SecretSchema* QtKeychainSchema() {
  // Built once; the attribute list ends with an entry whose name is null, and
  // SECRET_SCHEMA_DONT_MATCH_NAME makes lookups match on the attributes alone, not on the schema
  // name.
  static const SecretSchema schema = {
      "org.qt.keychain",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {
          {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"type", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
  };
  return &schema;
}

struct ErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;

/// Looks the entry up with one value of "type"; the secret text, or null with `error` set when
/// the service could not be asked.
gchar* Lookup(const std::string& service, const std::string& key, const char* type, ErrorPtr& error) {
  // The attribute pairs end with nullptr; when no entry matches, the result is null and `raw`
  // stays null.
  GError* raw = nullptr;
  gchar* secret = secret_password_lookup_sync(QtKeychainSchema(), nullptr, &raw, "user", key.c_str(), "server",
                                              service.c_str(), "type", type, nullptr);
  // The ErrorPtr now owns the GError; reset frees any error it held before.
  error.reset(raw);
  return secret;
}

std::string Reason(const ErrorPtr& error) {
  return error && error->message != nullptr ? std::string(error->message) : std::string("no reason given");
}

}  // namespace

void LibsecretSecretStore::Read(const std::string& key, ReadDone done) {
  ReadResult result;
  ErrorPtr error;
  bool binary = true;
  // The plaintext lookup runs only when the base64 one found nothing without failing; an error on
  // the first lookup ends the read as Unavailable.
  gchar* secret = Lookup(service_, key, "base64", error);
  if (secret == nullptr && !error) {
    binary = false;
    secret = Lookup(service_, key, "plaintext", error);
  }
  if (error) {
    result.status = ReadStatus::Unavailable;
    result.error = Reason(error);
  } else if (secret == nullptr) {
    result.status = ReadStatus::NotFound;
  } else if (binary) {
    gsize length = 0;
    // The decoded bytes are copied with their length, then wiped and freed.
    guchar* decoded = g_base64_decode(secret, &length);
    result.status = ReadStatus::Ok;
    result.secret.assign(reinterpret_cast<const char*>(decoded), length);
    std::memset(decoded, 0, length);  // binary: may hold zero bytes
    g_free(decoded);
  } else {
    result.status = ReadStatus::Ok;
    result.secret = secret;
  }
  if (secret != nullptr) secret_password_free(secret);
  done(std::move(result));
}

void LibsecretSecretStore::Write(const std::string& key, const std::string& secret, WriteDone done) {
  // Even text is stored base64-encoded, so a later Read takes the binary branch: "ab" is stored as
  // "YWI=".
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(secret.data()), secret.size());
  GError* raw = nullptr;
  const gboolean stored =
      secret_password_store_sync(QtKeychainSchema(), SECRET_COLLECTION_DEFAULT, service_.c_str(), encoded, nullptr,
                                 &raw, "user", key.c_str(), "server", service_.c_str(), "type", "base64", nullptr);
  // secret_password_free wipes the encoded copy of the secret before freeing it.
  secret_password_free(encoded);
  const ErrorPtr error(raw);
  WriteResult result;
  // Success needs both a TRUE return and no error.
  result.ok = stored != FALSE && !error;
  if (!result.ok) result.error = Reason(error);
  done(std::move(result));
}

void LibsecretSecretStore::Delete(const std::string& key, WriteDone done) {
  // Without "type" among the attributes, the entry goes whichever form it was written in.
  GError* raw = nullptr;
  (void)secret_password_clear_sync(QtKeychainSchema(), nullptr, &raw, "user", key.c_str(), "server", service_.c_str(),
                                   nullptr);
  const ErrorPtr error(raw);
  WriteResult result;
  result.ok = !error;  // false only for a failure: nothing to clear is success
  if (!result.ok) result.error = Reason(error);
  done(std::move(result));
}

}  // namespace naru::cli::platform

#include "cli/platform/UserSecretStore.h"

namespace naru::cli::platform {

std::unique_ptr<settings::ISecretStore> UserSecretStore() { return std::make_unique<LibsecretSecretStore>(); }

}  // namespace naru::cli::platform
