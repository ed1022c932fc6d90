// Win32 implementation of SerialDevice: a COM port opened by CreateFileW, set up through its DCB,
// with reads and writes bounded by COMMTIMEOUTS, which is the model the read limits follow.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "link/platform/SerialDevice.h"
#include "link/platform/WideText.h"

namespace naru {
namespace {

/// The one place where the system's reasons for a failed open become ours.
OpenError OpenErrorFromWin32(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_NAME: return OpenError::NotFound;
    // A COM port is opened without sharing: a second open, from this program or another, is refused
    // with ERROR_ACCESS_DENIED. Every user may open a COM port, so that is a port in use.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY: return OpenError::Busy;
    default: return OpenError::Other;
  }
}

/// MAXDWORD as an interval with both total limits 0 means "return at once" to Windows; the model has
/// no such value, so the longest real interval stands in for it.
DWORD IntervalLimit(std::uint32_t ms) { return std::min<DWORD>(ms, MAXDWORD - 1); }

class Win32SerialDevice final : public SerialDevice {
 public:
  explicit Win32SerialDevice(HANDLE handle) : handle_(handle) {}
  ~Win32SerialDevice() override { ::CloseHandle(handle_); }
  Win32SerialDevice(const Win32SerialDevice&) = delete;
  Win32SerialDevice& operator=(const Win32SerialDevice&) = delete;

  bool Configure(const LineSettings& s) override {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(handle_, &dcb)) return false;
    if (s.dataBits < 5 || s.dataBits > 8) return false;
    if (s.stopBits != 1 && s.stopBits != 2) return false;
    switch (s.parity) {
      case 'n': dcb.Parity = NOPARITY; break;
      case 'e': dcb.Parity = EVENPARITY; break;
      case 'o': dcb.Parity = ODDPARITY; break;
      default: return false;
    }
    dcb.BaudRate = s.baudRate;
    dcb.ByteSize = static_cast<BYTE>(s.dataBits);
    dcb.StopBits = s.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = s.parity == 'n' ? FALSE : TRUE;
    // No flow control of either kind; DTR and RTS raised, as a POSIX tty raises them on open.
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    // Bytes pass as they came: no replacement of bad bytes, no dropped NULs, and a line error does
    // not stop the port until ClearCommError.
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    if (!::SetCommState(handle_, &dcb)) return false;
    DCB check{};
    check.DCBlength = sizeof check;
    return ::GetCommState(handle_, &check) && check.BaudRate == s.baudRate;
  }

  std::size_t Read(std::uint8_t* buffer, std::size_t count, const ReadLimits& limits) override {
    if (count == 0) return 0;
    // Both limits 0 leave every field 0: ReadFile then waits until `count` bytes are in, which is
    // the model's "no limit". An interval alone starts with the first byte, as in the model.
    COMMTIMEOUTS timeouts = timeouts_;
    timeouts.ReadIntervalTimeout = IntervalLimit(limits.intervalMs);
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = limits.totalMs;
    if (!SetTimeouts(timeouts)) return 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(count, MAXDWORD));
    DWORD got = 0;
    if (!::ReadFile(handle_, buffer, wanted, &got, nullptr)) ClearLineErrors();
    return got;
  }

  std::size_t Write(const std::uint8_t* buffer, std::size_t count, std::uint32_t totalMs) override {
    if (count == 0) return 0;
    COMMTIMEOUTS timeouts = timeouts_;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = totalMs;
    if (!SetTimeouts(timeouts)) return 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(count, MAXDWORD));
    DWORD sent = 0;
    if (!::WriteFile(handle_, buffer, wanted, &sent, nullptr)) ClearLineErrors();
    return sent;
  }

  void DiscardInput() override { ::PurgeComm(handle_, PURGE_RXABORT | PURGE_RXCLEAR); }
  void DiscardOutput() override { ::PurgeComm(handle_, PURGE_TXABORT | PURGE_TXCLEAR); }

 private:
  /// Hands the limits to the driver only when they changed: most exchanges reuse the last ones.
  bool SetTimeouts(const COMMTIMEOUTS& wanted) {
    if (timeoutsSet_ && std::memcmp(&wanted, &timeouts_, sizeof wanted) == 0) return true;
    COMMTIMEOUTS copy = wanted;
    if (!::SetCommTimeouts(handle_, &copy)) return false;
    timeouts_ = wanted;
    timeoutsSet_ = true;
    return true;
  }

  /// A failed transfer leaves the port's error flags set; clear them so that the next one runs.
  void ClearLineErrors() {
    DWORD errors = 0;
    ::ClearCommError(handle_, &errors, nullptr);
  }

  HANDLE handle_;
  COMMTIMEOUTS timeouts_{};
  bool timeoutsSet_ = false;
};

}  // namespace

OpenResult OpenSerialDevice(const std::string& path) {
  const std::optional<std::wstring> wide = WideFromUtf8(path);
  if (!wide) return {nullptr, OpenError::NotFound};
  // No sharing: the port is this program's alone while it is open.
  HANDLE handle = ::CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {nullptr, OpenErrorFromWin32(::GetLastError())};
  // Anything that has no comm state is not a serial port (a file or another device by that name).
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!::GetCommState(handle, &dcb)) {
    ::CloseHandle(handle);
    return {nullptr, OpenError::Other};
  }
  // Queues large enough for the longest frame and a firmware block; drivers may keep their own sizes.
  (void)::SetupComm(handle, 4096, 4096);
  return {std::make_unique<Win32SerialDevice>(handle), OpenError::None};
}

}  // namespace naru
