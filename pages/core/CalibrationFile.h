#pragma once
// The calibration table file (".kctf"): the 124 bytes of a CalibTable, nothing else.
#include <cstddef>
#include <string>

#include "link/Records.h"

namespace naru::pages {

inline constexpr std::size_t kCalibTableFileSize = sizeof(CalibTable);
inline constexpr const char* kCalibTableExtension = ".kctf";
/// The file dialogs' filter list.
inline constexpr const char* kCalibTableFilter = "KEVO Calib Table File (*.kctf);;All Files (*)";

/// The path a save goes to: the chosen path with ".kctf" appended unless it already ends in it
/// (in any case of letters).
[[nodiscard]] std::string CalibTableSavePath(const std::string& chosen);

enum class CalibFileResult {
  Done,
  CannotOpen,   ///< the file could not be opened (or read); nothing changed
  WriteFailed,  ///< the file was opened but the table could not be written whole
};

/// Writes the 124 bytes of `table` at the start of `path`, creating the file when it does not
/// exist. An existing file is not truncated: a longer file keeps its bytes after the table. The
/// file is the user's alone (0600), new or not.
/// Traces "Error: create file " when the file cannot be opened.
[[nodiscard]] CalibFileResult SaveCalibTableFile(const std::string& path, const CalibTable& table);

/// Reads up to 124 bytes from the start of `path` over the leading bytes of `table`: a shorter
/// file replaces only as many bytes as it has, bytes after the table are ignored. On any failure
/// `table` is left as it was and "Error: create file " is traced. `bytesRead` receives the count.
[[nodiscard]] CalibFileResult LoadCalibTableFile(const std::string& path, CalibTable& table,
                                                 std::size_t* bytesRead = nullptr);

}  // namespace naru::pages
