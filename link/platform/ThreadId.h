#pragma once
// The system's number for the calling thread, as its tools show it (ps, a debugger).

namespace naru::platform {

[[nodiscard]] unsigned CurrentThreadId() noexcept;

}  // namespace naru::platform
