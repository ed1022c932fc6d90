/*
 * Saves and loads a calibration table as a raw copy of the CalibTable object's bytes. A save opens
 * the path for writing with the private mode, forces that mode onto a file that already existed,
 * writes the table at offset 0 and closes. A load reads at most the table's size into a local
 * buffer and copies only the bytes read over the start of the table. Each failure is traced and
 * reported as a CalibFileResult, and CalibTableSavePath is meant to run on the chosen name before
 * a save.
 */
#include "pages/core/CalibrationFile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>
#include <system_error>

#include "link/Trace.h"
#include "link/platform/AtomicFile.h"
#include "link/platform/RegularFile.h"

namespace naru::pages {
namespace {

using platform::FileAccess;
using platform::FileError;
using platform::RegularFile;

void TraceOpenFailure(const std::string& path, const FileError& error) {
  NARU_TRACE("Error: create file \r\n");
  NARU_TRACEF("%s: %s \r\n", path.c_str(), error.Reason().c_str());
}

// Compares the last characters of the path with the extension, folding only ASCII capitals, so
// "a.KCTF" matches; a path shorter than the extension never does.
bool EndsWithExtension(const std::string& path) {
  const std::size_t n = std::strlen(kCalibTableExtension);
  if (path.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char c = path[path.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kCalibTableExtension[i]) return false;
  }
  return true;
}

}  // namespace

std::string CalibTableSavePath(const std::string& chosen) {
  return EndsWithExtension(chosen) ? chosen : chosen + kCalibTableExtension;
}

CalibFileResult SaveCalibTableFile(const std::string& path, const CalibTable& table) {
  FileError error;
  RegularFile file = RegularFile::Open(path, FileAccess::Write, error, UINT64_MAX, platform::kPrivateFileMode);
  if (!file.IsOpen()) {
    TraceOpenFailure(path, error);
    return CalibFileResult::CannotOpen;
  }
  // The user's alone, before a byte of the table is in it, whatever mode an existing file had.
  if (!file.SetPermissions(platform::kPrivateFileMode)) {
    // SetPermissions reports only a bool, so the error is built from errno and is reported as
    // CannotOpen, since nothing of the table has been written yet.
    error.kind = FileError::Kind::OpenFailed;
    error.systemError = errno;
    TraceOpenFailure(path, error);
    return CalibFileResult::CannotOpen;
  }
  // Views the whole object, padding included, since kCalibTableFileSize is sizeof(CalibTable).
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(&table), kCalibTableFileSize);
  // A failing Close counts as a failed write.
  if (!file.WriteAt(bytes, 0) || !file.Close()) {
    NARU_TRACE("Error: write file \r\n");
    NARU_TRACEF("%s: %s \r\n", path.c_str(), std::generic_category().message(errno).c_str());
    return CalibFileResult::WriteFailed;
  }
  return CalibFileResult::Done;
}

CalibFileResult LoadCalibTableFile(const std::string& path, CalibTable& table, std::size_t* bytesRead) {
  if (bytesRead != nullptr) *bytesRead = 0;
  FileError error;
  RegularFile file = RegularFile::Open(path, FileAccess::Read, error);
  // Read into a buffer of the table's size first, so a failure half-way changes nothing and
  // nothing is ever read past the table.
  std::uint8_t buffer[kCalibTableFileSize];
  // done counts the bytes actually read, from 0 up to the buffer's size.
  const std::size_t done = file.IsOpen() ? platform::ReadPrefix(file, buffer, error) : 0;
  if (error) {
    TraceOpenFailure(path, error);
    return CalibFileResult::CannotOpen;
  }
  // With done at 40, only the table's first 40 bytes change; an empty file changes none.
  std::memcpy(&table, buffer, done);
  if (bytesRead != nullptr) *bytesRead = done;
  return CalibFileResult::Done;
}

}  // namespace naru::pages
