#pragma once
// Writes that never leave half a file: the new contents go to a temporary file beside the old
// one, which is flushed to disk and then renamed over it.
#include <cstdint>
#include <span>
#include <string>

#include "link/platform/RegularFile.h"

namespace naru::platform {

/// Replaces the file at `path` with `bytes` as one step. On any failure the temporary file is
/// removed and `path` is left as it was; `error` then says why. Only a regular file is replaced
/// (a folder, a FIFO or a device at `path` is refused). An existing file keeps its permission
/// bits; a new one gets 0666 less the umask.
[[nodiscard]] bool WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                                       std::string& error);

/// Writes `head` over the start of `existing`, the open regular file at `path`, as one step: the
/// new file is `head` followed by whatever `existing` holds after head.size() bytes, so a longer
/// file keeps its tail. A symbolic link at `path` stays a link; the file it points to is
/// replaced. The file keeps its permission bits. On failure `path` is left as it was.
[[nodiscard]] bool ReplaceFileHeadAtomically(const std::string& path, RegularFile& existing,
                                             std::span<const std::uint8_t> head, std::string& error);

}  // namespace naru::platform
