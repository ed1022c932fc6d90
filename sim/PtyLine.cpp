/*
 * Sets up the pseudo-terminal behind the simulated sensor and publishes its slave path under a
 * chosen name. OpenPtyPair opens the master, unlocks it, holds the slave open and sets it raw,
 * closing whatever it opened through ClosePtyPair when any step fails. PublishLink and
 * UnpublishLink manage a symbolic link to the slave path, and failures come back as text through
 * an optional pointer.
 */
#include "sim/PtyLine.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace naru::sim {
namespace {

// `error` may be null; failures are then reported only by the return value.
void SetError(std::string* error, const std::string& what) {
  if (error != nullptr) *error = what;
}

// Reads errno, so it must run straight after the call that failed, before anything else can change
// it.
std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

bool OpenPtyPair(PtyPair& pair, std::string* error) {
  // Starting from a reset pair leaves unopened descriptors at -1, so ClosePtyPair on a partly made
  // pair closes only what was opened.
  pair = PtyPair{};
  pair.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (pair.master < 0) {
    SetError(error, Errno("posix_openpt"));
    return false;
  }
  char path[128] = {};
  // The calls short-circuit, so errno describes the first that failed; ptsname_r writes the
  // slave's path into the 128-byte buffer.
  if (::grantpt(pair.master) != 0 || ::unlockpt(pair.master) != 0 || ::ptsname_r(pair.master, path, sizeof path) != 0) {
    SetError(error, Errno("pseudo-terminal set-up"));
    ClosePtyPair(pair);
    return false;
  }
  pair.slavePath = path;
  pair.slaveHolder = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pair.slaveHolder < 0) {
    SetError(error, Errno("open slave"));
    ClosePtyPair(pair);
    return false;
  }
  termios tio{};
  if (::tcgetattr(pair.slaveHolder, &tio) != 0) {
    SetError(error, Errno("tcgetattr"));
    ClosePtyPair(pair);
    return false;
  }
  ::cfmakeraw(&tio);
  // After cfmakeraw, CLOCAL ignores modem control lines and CREAD turns the receiver on.
  tio.c_cflag |= CLOCAL | CREAD;
  if (::tcsetattr(pair.slaveHolder, TCSANOW, &tio) != 0) {
    SetError(error, Errno("tcsetattr"));
    ClosePtyPair(pair);
    return false;
  }
  return true;
}

void ClosePtyPair(PtyPair& pair) noexcept {
  if (pair.slaveHolder >= 0) ::close(pair.slaveHolder);
  if (pair.master >= 0) ::close(pair.master);
  // Resetting makes a second close do nothing.
  pair = PtyPair{};
}

bool PublishLink(const std::string& link, const std::string& target, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path linkPath(link);
  // An error creating the folder is not reported here; it shows when the symlink cannot be
  // created.
  if (linkPath.has_parent_path()) fs::create_directories(linkPath.parent_path(), ec);
  const fs::file_status status = fs::symlink_status(linkPath, ec);
  // A missing name is fine; only an existing file or folder that is not a link stops publishing.
  if (fs::exists(status) && !fs::is_symlink(status)) {
    SetError(error, link + " exists and is not a symbolic link");
    return false;
  }
  // Build the new link beside the old one and rename it over, so a client never finds the name
  // missing or half made.
  const fs::path temp = linkPath.string() + ".new." + std::to_string(::getpid());
  // Clears a temporary link left behind by an earlier attempt under the same name.
  fs::remove(temp, ec);
  fs::create_symlink(target, temp, ec);
  if (ec) {
    SetError(error, "cannot create " + temp.string() + ": " + ec.message());
    return false;
  }
  fs::rename(temp, linkPath, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    SetError(error, "cannot publish " + link + ": " + ec.message());
    return false;
  }
  return true;
}

void UnpublishLink(const std::string& link, const std::string& target) noexcept {
  std::error_code ec;
  const std::filesystem::path current = std::filesystem::read_symlink(link, ec);
  // The link is removed only while it still points at `target`; a link another process has
  // replaced is left alone.
  if (!ec && current == target) std::filesystem::remove(link, ec);
}

}  // namespace naru::sim
