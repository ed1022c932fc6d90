#pragma once
// The configuration file: the 272-byte image of the ParameterBlock, no header, no checksum.
#include <string>

#include "link/Records.h"

namespace naru::app {

inline constexpr const char* kConfigExtension = ".kcfg";

/// The chosen path with ".kcfg" appended unless it already ends in ".kcfg".
[[nodiscard]] std::string ConfigFilePath(std::string chosen);

/// A configuration file opened for writing. Opening creates the file if needed and does not
/// truncate it, so a longer file keeps its bytes after the 272nd.
class ConfigFileWriter {
 public:
  ConfigFileWriter() = default;
  ~ConfigFileWriter();
  ConfigFileWriter(const ConfigFileWriter&) = delete;
  ConfigFileWriter& operator=(const ConfigFileWriter&) = delete;

  /// False when the file cannot be opened or created.
  [[nodiscard]] bool Open(const std::string& path);
  /// Writes the block at the start of the file and closes it; false with the system's reason in
  /// `error` when the write fails.
  [[nodiscard]] bool Write(const ParameterBlock& block, std::string* error);

 private:
  int fd_ = -1;
};

enum class ConfigReadResult { Ok, OpenFailed, ReadFailed };

/// Reads up to 272 bytes from the start of the file over the first bytes of `block`; a shorter
/// file replaces only as many bytes as it holds, bytes after the 272nd are ignored. On
/// ReadFailed `error` holds the system's reason and `block` is unchanged.
[[nodiscard]] ConfigReadResult ReadConfigFile(const std::string& path, ParameterBlock& block, std::string* error);

}  // namespace naru::app
