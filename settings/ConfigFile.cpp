#include "settings/ConfigFile.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "link/platform/AtomicFile.h"

namespace naru::settings {

using platform::FileAccess;
using platform::FileError;
using platform::RegularFile;

namespace {

/// "holds 100 bytes, not the 272 of a configuration file"; `size` is the file's size when known
/// (-1 otherwise), `got` the bytes read, at most one more than a block.
std::string WrongSizeReason(std::size_t got, std::int64_t size) {
  std::string held;
  if (got < sizeof(ParameterBlock)) held = std::to_string(got);
  else if (size > static_cast<std::int64_t>(sizeof(ParameterBlock))) held = std::to_string(size);
  else held = "more than " + std::to_string(sizeof(ParameterBlock));
  const std::string unit = held == "1" ? " byte" : " bytes";
  return "holds " + held + unit + ", not the " + std::to_string(sizeof(ParameterBlock)) + " of a configuration file";
}

}  // namespace

std::string ConfigFilePath(std::string chosen) {
  // In any case of letters, as the save dialog sees it: the name it asked about is the one written.
  const std::string ext = kConfigExtension;
  bool hasExtension = chosen.size() >= ext.size();
  for (std::size_t i = 0; hasExtension && i < ext.size(); ++i) {
    char c = chosen[chosen.size() - ext.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    hasExtension = c == ext[i];
  }
  if (!hasExtension) chosen += ext;
  return chosen;
}

bool ConfigFileWriter::Open(const std::string& path, std::string* reason) {
  FileError error;
  // Read and write access: the file's permission bits and the file behind a link are kept.
  file_ = RegularFile::Open(path, FileAccess::ReadWrite, error, UINT64_MAX, platform::kPrivateFileMode);
  path_ = path;
  if (error && reason != nullptr) *reason = error.Reason();
  return file_.IsOpen();
}

bool ConfigFileWriter::Write(const ParameterBlock& block, std::string* error) {
  std::string reason;
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(&block), sizeof block);
  // The block holds the sensor's password: the file is the user's alone, even one that was not.
  // A longer file loses its tail: a profile is exactly one block, and a longer one is refused
  // when it is read again.
  const bool ok = platform::ReplaceFileHeadAtomically(path_, file_, bytes, reason, platform::FilePrivacy::Private,
                                                      platform::FileTail::Drop);
  (void)file_.Close();  // only read from; the new contents are in place or not
  if (!ok && error != nullptr) *error = reason;
  return ok;
}

ConfigReadResult ReadConfigFile(const std::string& path, ParameterBlock& block, std::string* error) {
  FileError failure;
  RegularFile file = RegularFile::Open(path, FileAccess::Read, failure);
  if (!file.IsOpen()) {
    if (error != nullptr) *error = failure.Reason();
    return ConfigReadResult::OpenFailed;
  }
  // One byte more than a block: enough to tell a longer file without reading all of it.
  std::uint8_t buffer[sizeof(ParameterBlock) + 1];
  const std::size_t got = platform::ReadPrefix(file, buffer, failure);
  if (failure) {
    if (error != nullptr) *error = failure.Reason();
    return ConfigReadResult::ReadFailed;
  }
  if (got != sizeof(ParameterBlock)) {
    if (error != nullptr) *error = WrongSizeReason(got, file.Size());
    return ConfigReadResult::WrongSize;
  }
  std::memcpy(&block, buffer, sizeof block);
  return ConfigReadResult::Ok;
}

}  // namespace naru::settings
