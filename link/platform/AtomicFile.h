#pragma once
// Writes that never leave half a file: the new contents go to a temporary file beside the old
// one, which is flushed to disk and then renamed over it.
#include <cstdint>
#include <span>
#include <string>

#include "link/platform/RegularFile.h"

namespace naru::platform {

/// Who may read a file that is written.
enum class FilePrivacy {
  /// As the user's umask says: a new file gets 0666 less the umask, an existing one keeps its
  /// permission bits (reports, recordings, CSV exports).
  FollowUmask,
  /// The user alone: the file is 0600 whether it is new or replaces one that others could read
  /// (profiles, which hold the sensor's password, and calibration tables).
  Private,
};

/// The permission bits of a private file.
inline constexpr mode_t kPrivateFileMode = 0600;

/// Replaces the file at `path` with `bytes` as one step. On any failure the temporary file is
/// removed and `path` is left as it was; `error` then says why. Only a regular file is replaced
/// (a folder, a FIFO or a device at `path` is refused). The new file's permission bits follow
/// `privacy`; they are in place before the file gets its name, so no one can open it earlier.
[[nodiscard]] bool WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error,
                                       FilePrivacy privacy = FilePrivacy::FollowUmask);

/// What becomes of the bytes of a longer file after the new head.
enum class FileTail { Keep, Drop };

/// Writes `head` over the start of `existing`, the open regular file at `path`, as one step: the
/// new file is `head` followed by whatever `existing` holds after head.size() bytes (with
/// FileTail::Keep; with Drop the new file is `head` alone). A symbolic link at `path` stays a
/// link; the file it points to is replaced. The file keeps its permission bits unless `privacy`
/// is Private (then 0600). On failure `path` is left as it was. On Windows, which renames nothing
/// over an open file, `existing` is closed before the new file takes its place.
[[nodiscard]] bool ReplaceFileHeadAtomically(const std::string& path, RegularFile& existing,
                                             std::span<const std::uint8_t> head, std::string& error,
                                             FilePrivacy privacy = FilePrivacy::FollowUmask,
                                             FileTail tail = FileTail::Keep);

}  // namespace naru::platform
