/*
 * Writes a byte buffer to a file so that the path holds either the old content or all of the new.
 * WriteFileAtomically creates a hidden temporary file beside the target, fills it through
 * WriteAll, gives it TargetMode's permission bits, then flushes, closes and renames it over the
 * target, removing the temporary file on any failure.
 */
#include "cli/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace naru::cli {

namespace {

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

/// The permission bits for the new file: those of the file it replaces, else 0666 less the umask.
mode_t TargetMode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  const mode_t mask = ::umask(0);  // umask can only be read by setting it; set it straight back
  ::umask(mask);
  return 0666 & ~mask;
}

// Loops because write may take fewer bytes than asked; EINTR is retried, and a zero return counts
// as failure so the loop cannot spin.
bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error) {
  if (path.empty() || path.back() == '/') {
    error = "'" + path + "' is not a file name";
    return false;
  }
  const std::size_t slash = path.rfind('/');
  // Examples: "a/b.txt" gives "a" and "b.txt", "/b.txt" gives "/", and "b.txt" gives ".".
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);

  // The temporary file shares the target's folder so the rename stays within one filesystem;
  // mkostemp replaces the six X's in place, hence the writable copy.
  std::string temp = dir + "/." + base + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    error = SystemError("cannot create a file in '" + dir + "'");
    return false;
  }
  temp.assign(name.data());

  bool ok = WriteAll(fd, bytes);
  if (!ok) error = SystemError("cannot write '" + temp + "'");
  if (ok && ::fchmod(fd, TargetMode(path)) != 0) {
    ok = false;
    error = SystemError("cannot set the permissions of '" + temp + "'");
  }
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    error = SystemError("cannot flush '" + temp + "'");
  }
  // Close runs after earlier failures too, so the descriptor is always released; its error counts
  // only when nothing failed before.
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = SystemError("cannot close '" + temp + "'");
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = SystemError("cannot replace '" + path + "'");
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable; a failure here leaves a complete file either way.
  if (const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

}  // namespace naru::cli
