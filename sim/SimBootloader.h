#pragma once
// The sensor's serial bootloader, as the simulated sensor runs it after the enter-bootloader command.
// Placeholder: it hears nothing and never leaves. The real command set and flash model replace it.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace naru::sim {

class SimBootloader {
 public:
  /// `send` puts bytes on the line (at the bootloader's speed); it may be called from OnBytes.
  explicit SimBootloader(std::function<void(const std::uint8_t*, std::size_t)> send);

  /// Bytes received at the bootloader's speed, in order, as they arrive.
  void OnBytes(const std::uint8_t* data, std::size_t n);

  /// True once the bootloader has handed control back to the application.
  [[nodiscard]] bool WantsExit() const;

 private:
  std::function<void(const std::uint8_t*, std::size_t)> send_;
};

}  // namespace naru::sim
