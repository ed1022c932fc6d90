#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace naru::cli {

/// Replaces the file at `path` with `bytes` as one step: the bytes go to a temporary file in the
/// same folder, which is flushed to disk and then renamed over `path`. On any failure the
/// temporary file is removed and `path` is left as it was; `error` then says why. An existing
/// file keeps its permission bits; a new one gets 0666 less the umask.
[[nodiscard]] bool WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                                       std::string& error);

}  // namespace naru::cli
