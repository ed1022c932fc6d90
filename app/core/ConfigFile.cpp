/*
 * Stores a ParameterBlock in a configuration file as its raw bytes and reads it back.
 * ConfigFilePath builds the file name, ConfigFileWriter opens the file and then writes it in one
 * Write call that also closes it, and ReadConfigFile copies the file's bytes over a block.
 */
#include "app/core/ConfigFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace naru::app {

std::string ConfigFilePath(std::string chosen) {
  const std::string ext = kConfigExtension;
  // The comparison is case-sensitive: "a" and "a.KCFG" gain ".kcfg", while "a.kcfg" stays as it
  // is.
  if (chosen.size() < ext.size() || chosen.compare(chosen.size() - ext.size(), ext.size(), ext) != 0) chosen += ext;
  return chosen;
}

ConfigFileWriter::~ConfigFileWriter() {
  if (fd_ >= 0) ::close(fd_);
}

bool ConfigFileWriter::Open(const std::string& path) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  return fd_ >= 0;
}

bool ConfigFileWriter::Write(const ParameterBlock& block, std::string* error) {
  const auto* bytes = reinterpret_cast<const char*>(&block);
  std::size_t done = 0;
  bool ok = fd_ >= 0;
  int reason = fd_ >= 0 ? 0 : EBADF;
  while (ok && done < sizeof block) {
    // Each pass writes at offset `done`, so a short write resumes where it stopped rather than at
    // the descriptor's position.
    const ssize_t n = ::pwrite(fd_, bytes + done, sizeof block - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      // A write that reports 0 bytes would loop forever, so it ends the loop with EIO as the
      // reason.
      reason = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // A close error counts only when the write succeeded, so the reason reported is the first
  // failure.
  if (fd_ >= 0 && ::close(fd_) != 0 && ok) {
    ok = false;
    reason = errno;
  }
  // The descriptor is closed whatever happened, so the destructor must not close it again and a
  // second Write fails with EBADF.
  fd_ = -1;
  if (!ok && error != nullptr) *error = std::strerror(reason);
  return ok;
}

ConfigReadResult ReadConfigFile(const std::string& path, ParameterBlock& block, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ConfigReadResult::OpenFailed;
  char buffer[sizeof(ParameterBlock)];
  std::size_t got = 0;
  while (got < sizeof buffer) {
    const ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (error != nullptr) *error = std::strerror(errno);
      ::close(fd);
      return ConfigReadResult::ReadFailed;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // Only the `got` bytes read are copied: a 100-byte file replaces the block's first 100 bytes and
  // an empty file changes nothing.
  std::memcpy(&block, buffer, got);
  return ConfigReadResult::Ok;
}

}  // namespace naru::app
