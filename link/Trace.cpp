/*
 * Keeps one process-wide sink behind a mutex, with an atomic flag that lets Write and Writef
 * return at once while no sink is set. SetSink swaps the shared_ptr whole. Write copies it under
 * the lock and calls it outside, so a sink replaced meanwhile lives until that call returns.
 * InitFromEnvironment builds a sink that prints one line per call to stderr or to an appended
 * file, stamped with the file's base name, the line and the thread id.
 */
#include "link/Trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "link/platform/ProcessEnvironment.h"
#include "link/platform/ThreadId.h"

namespace naru::trace {
namespace {

std::mutex g_mutex;
std::shared_ptr<const Sink> g_sink;  // replaced whole, read under the mutex
std::atomic<bool> g_enabled{false};

std::string_view BaseName(std::string_view path) {
  // Only '/' counts as a separator, so a path written with backslashes is kept whole.
  const auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

void SetSink(Sink sink) {
  std::lock_guard lock(g_mutex);
  g_sink = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
  // The release store pairs with the acquire load in Enabled.
  g_enabled.store(g_sink != nullptr, std::memory_order_release);
}

void InitFromEnvironment() {
  const std::optional<std::string> target = platform::EnvironmentText("NARU_TRACE");
  if (!target || target->empty()) return;
  FILE* out = *target == "-" ? stderr : platform::OpenStdioFile(*target, "a");
  if (out == nullptr) return;
  // The file's own mutex keeps lines written from different threads whole.
  auto fileMutex = std::make_shared<std::mutex>();
  SetSink([out, fileMutex](std::string_view file, int line, std::string_view text) {
    std::lock_guard lock(*fileMutex);
    std::string_view body = text;
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
    std::fprintf(out, "%.*s:%d [%u] %.*s\n", static_cast<int>(file.size()), file.data(), line, ThreadId(),
                 static_cast<int>(body.size()), body.data());
    std::fflush(out);
  });
}

bool Enabled() noexcept { return g_enabled.load(std::memory_order_acquire); }

void Write(const char* file, int line, std::string_view text) {
  if (!Enabled()) return;
  std::shared_ptr<const Sink> sink;
  {
    std::lock_guard lock(g_mutex);
    sink = g_sink;
  }
  // The sink runs without g_mutex held, so it may itself call Write or SetSink without deadlock.
  if (sink) (*sink)(BaseName(file), line, text);
}

void Writef(const char* file, int line, const char* format, ...) {
  if (!Enabled()) return;
  char buffer[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the length it wanted to write, so longer text is cut to the 511 characters
  // the buffer kept; for example, n = 600 passes 511.
  Write(file, line, std::string_view(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1)));
}

unsigned ThreadId() noexcept { return platform::CurrentThreadId(); }

}  // namespace naru::trace
