// Fuzzes the remembered password's file in both layouts: the earlier one (12 bytes, the password
// in bytes 4 to 11) and the reference form that names a key of the secret store. The input gives
// the file's content, what the store answers, and a password to remember afterwards:
//   flags byte: bit 0 a file exists, bit 1 the store has the secret, bit 2 the store is
//               unavailable, bit 3 the store refuses writes;
//   16-bit length and the file's content; 8-bit length and the stored secret; 8 password bytes.
// Checks: Load gives the earlier layout's bytes, or the store's secret of 8 bytes under the key
// the file names, or 8 zero bytes; Store keeps the key of a reference file, writes nothing but
// the reference (so never the password), and a Load after it gives the password back; a refused store changes no file;
// no temporary file is left beside it.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "fuzz/FuzzInput.h"
#include "settings/PasswordFile.h"

namespace {

using namespace naru::app;
using naru::fuzz::Check;

class ScriptedStore final : public ISecretStore {
 public:
  bool unavailable = false;
  bool refuseWrites = false;
  std::map<std::string, std::string> secrets;
  std::optional<std::string> lastReadKey;
  std::optional<std::string> lastWrittenKey;

  // Answers at once, as a store may when it need not ask the user.
  void Read(const std::string& key, ReadDone done) override {
    lastReadKey = key;
    ReadResult result;
    if (unavailable) {
      result.status = ReadStatus::Unavailable;
    } else if (const auto it = secrets.find(key); it == secrets.end()) {
      result.status = ReadStatus::NotFound;
    } else {
      result.status = ReadStatus::Ok;
      result.secret = it->second;
    }
    done(result);
  }
  void Write(const std::string& key, const std::string& secret, WriteDone done) override {
    WriteResult result;
    if (!unavailable && !refuseWrites) {
      lastWrittenKey = key;
      secrets[key] = secret;
      result.ok = true;
    }
    done(result);
  }
  void Delete(const std::string& key, WriteDone done) override {
    WriteResult result;
    result.ok = !unavailable;
    if (result.ok) secrets.erase(key);
    done(result);
  }
};

/// A private profile folder for this process, removed when the fuzzer exits. Kept in a plain
/// array, which outlives the exit handler (a static string would be destroyed before it runs).
char g_profileDir[4096];

void RemoveProfileDir() {
  const std::string folder = PasswordFolder(g_profileDir);
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') ::unlink((folder + "/" + e->d_name).c_str());
    ::closedir(d);
  }
  ::rmdir(folder.c_str());
  ::rmdir(g_profileDir);
}

std::string ProfileDir() {
  if (g_profileDir[0] == '\0') {
    // In memory where there is a tmpfs: a file system on disk makes each run ten times slower.
    const char* tmp = std::getenv("TMPDIR");
    struct stat shm {};
    const char* base = tmp != nullptr && *tmp == '/'                           ? tmp
                       : ::stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) ? "/dev/shm"
                                                                               : "/tmp";
    const std::string pattern = std::string(base) + "/naru-pw-fuzz-XXXXXX";
    Check(pattern.size() < sizeof g_profileDir);
    std::memcpy(g_profileDir, pattern.c_str(), pattern.size() + 1);
    Check(::mkdtemp(g_profileDir) != nullptr);
    std::atexit(RemoveProfileDir);
  }
  return g_profileDir;
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

/// The names in the password folder.
int FolderEntries() {
  int count = 0;
  if (DIR* d = ::opendir(PasswordFolder(ProfileDir()).c_str())) {
    while (const dirent* e = ::readdir(d)) count += e->d_name[0] != '.';
    ::closedir(d);
  }
  return count;
}

bool IsKey(const std::string& key) {
  if (key.size() != 32) return false;
  for (const char c : key)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  naru::fuzz::FuzzInput in(data, size);
  const std::uint8_t flags = in.Byte();
  const std::string content(in.Text16());
  const std::string secret(in.Text8());
  PasswordBytes password{};
  const auto typed = in.Bytes(password.size());
  std::copy(typed.begin(), typed.end(), password.begin());

  const std::string profile = ProfileDir();
  const std::string path = PasswordFilePath(profile);
  CreatePasswordFolder(profile);
  ::unlink(path.c_str());
  if (flags & 1U) {
    std::ofstream out(path, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    Check(static_cast<bool>(out));
  }
  const std::string key = ParseReference(content);
  Check(key.empty() || IsKey(key));

  ScriptedStore store;
  store.unavailable = (flags & 4U) != 0;
  store.refuseWrites = (flags & 8U) != 0;
  if (flags & 2U) store.secrets[key.empty() ? std::string(32, '0') : key] = secret;

  RememberedPassword remembered(profile, store);
  PasswordBytes expected{};
  const bool hasFile = (flags & 1U) != 0;
  if (hasFile && content.size() == 12) {
    std::copy(content.begin() + 4, content.end(), expected.begin());
  } else if (hasFile && !key.empty() && (flags & 2U) && !store.unavailable && secret.size() == expected.size()) {
    std::copy(secret.begin(), secret.end(), expected.begin());
  }
  std::optional<PasswordBytes> loaded;
  remembered.Load([&loaded](const PasswordBytes& p) { loaded = p; });
  Check(loaded == expected);
  // The store is asked only for the key a reference file names.
  Check(store.lastReadKey == (hasFile && content.size() != 12 && !key.empty() ? std::optional(key) : std::nullopt));

  std::optional<RememberedPassword::StoreResult> result;
  remembered.Store(password, [&result](const RememberedPassword::StoreOutcome& o) { result = o.result; });
  Check(FolderEntries() <= 1);
  if (store.unavailable || store.refuseWrites) {
    // Refused: nothing is remembered, and no file is left that names or holds an older password.
    Check(result == RememberedPassword::StoreResult::NoSecretStore);
    Check(!ReadFile(path).has_value());
    return 0;
  }
  Check(result == RememberedPassword::StoreResult::Stored);
  Check(store.lastWrittenKey.has_value() && IsKey(*store.lastWrittenKey));
  if (hasFile && !key.empty()) Check(*store.lastWrittenKey == key);
  const auto written = ReadFile(path);
  Check(written.has_value() && ParseReference(*written) == *store.lastWrittenKey);
  loaded.reset();
  remembered.Load([&loaded](const PasswordBytes& p) { loaded = p; });
  Check(loaded == password);
  return 0;
}
