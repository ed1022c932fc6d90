#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace naru {

/// Diagnostic trace. Off by default; NARU_TRACE=path appends to a file, NARU_TRACE=- writes to
/// standard error. Each line carries its source file, line and thread. Never pass a secret.
namespace trace {

using Sink = std::function<void(std::string_view file, int line, std::string_view text)>;

/// Replaces the sink (tests capture lines this way). An empty sink switches the trace off.
void SetSink(Sink sink);
/// Installs the sink that NARU_TRACE asks for, if any.
void InitFromEnvironment();
[[nodiscard]] bool Enabled() noexcept;
void Write(const char* file, int line, std::string_view text);
/// printf-style variant for the lines with numbers in them.
// MinGW's "printf" format check is Microsoft's, which knows no %zu; the program uses MinGW's C99
// printf (__USE_MINGW_ANSI_STDIO), whose check is gnu_printf.
#if defined(__MINGW32__)
#define NARU_PRINTF_FORMAT gnu_printf
#else
#define NARU_PRINTF_FORMAT printf
#endif
void Writef(const char* file, int line, const char* format, ...) __attribute__((format(NARU_PRINTF_FORMAT, 3, 4)));
/// A small number that identifies the calling thread (the kernel's thread id).
[[nodiscard]] unsigned ThreadId() noexcept;

}  // namespace trace
}  // namespace naru

#define NARU_TRACE(text) ::naru::trace::Write(__FILE__, __LINE__, (text))
#define NARU_TRACEF(...) ::naru::trace::Writef(__FILE__, __LINE__, __VA_ARGS__)
