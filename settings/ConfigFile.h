#pragma once
// The configuration file: the 272-byte image of the ParameterBlock, no header, no checksum.
#include <string>

#include "link/Records.h"
#include "link/platform/RegularFile.h"

namespace naru::settings {

inline constexpr const char* kConfigExtension = ".kcfg";

/// The chosen path with ".kcfg" appended unless it already ends in ".kcfg" (in any case of letters).
[[nodiscard]] std::string ConfigFilePath(std::string chosen);

/// A configuration file opened for writing. Opening creates the file if needed; the write makes
/// it exactly one block long (a longer file loses its bytes after the 272nd, which would make
/// it a file that no load takes).
class ConfigFileWriter {
 public:
  /// False when the path is not a regular file (a folder, a FIFO, a device) or cannot be opened
  /// or created for writing; `reason` (if given) then says why. Never blocks.
  [[nodiscard]] bool Open(const std::string& path, std::string* reason = nullptr);
  /// Writes the block as the whole file in one step (a temporary file renamed over it), so a
  /// failure leaves the old file whole. The file is
  /// 0600 afterwards (it holds the sensor's password), and one that Open created was 0600 from
  /// the start. False with the system's reason in `error` when the write fails.
  [[nodiscard]] bool Write(const ParameterBlock& block, std::string* error);

 private:
  std::string path_;
  platform::RegularFile file_;
};

enum class ConfigReadResult { Ok, OpenFailed, ReadFailed, WrongSize };

/// Reads a configuration file into `block`: a file of exactly 272 bytes replaces all of it. Only a
/// regular file is read, and the open never blocks: anything else is OpenFailed. A shorter or
/// longer file (an empty one, a calibration table chosen by mistake) is WrongSize and is not
/// read at all, as a part of a profile would mix two sensors' settings. On every result but Ok
/// `error` holds the reason ("holds 100 bytes, not the 272 of a configuration file", or the
/// system's) and `block` is unchanged. The values are not checked here: see CheckProfile.
[[nodiscard]] ConfigReadResult ReadConfigFile(const std::string& path, ParameterBlock& block, std::string* error);

}  // namespace naru::settings
