#pragma once
// Takes a fuzz input apart front to back, so that seed files can be written by hand: a missing
// byte reads as 0, a missing run as a shorter one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace naru::fuzz {

/// Stops the run as a crash, so libFuzzer keeps the input: a check of the code under test failed.
inline void Check(bool condition) {
  if (!condition) __builtin_trap();
}

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : rest_(data, size) {}

  [[nodiscard]] bool Empty() const noexcept { return rest_.empty(); }
  [[nodiscard]] std::size_t Size() const noexcept { return rest_.size(); }

  std::uint8_t Byte() {
    if (rest_.empty()) return 0;
    const std::uint8_t b = rest_.front();
    rest_ = rest_.subspan(1);
    return b;
  }
  /// Little-endian, as the sensor's words are.
  std::uint16_t U16() {
    const std::uint8_t low = Byte();
    return static_cast<std::uint16_t>(low | (Byte() << 8));
  }
  std::uint32_t U32() {
    const std::uint32_t low = U16();
    return low | (std::uint32_t{U16()} << 16);
  }
  /// Up to `count` bytes.
  std::span<const std::uint8_t> Bytes(std::size_t count) {
    const std::size_t n = std::min(count, rest_.size());
    const auto taken = rest_.first(n);
    rest_ = rest_.subspan(n);
    return taken;
  }
  /// A run of bytes preceded by its length byte.
  std::span<const std::uint8_t> Run8() { return Bytes(Byte()); }
  /// A run of bytes preceded by its 16-bit length.
  std::span<const std::uint8_t> Run16() { return Bytes(U16()); }
  /// The same as text.
  std::string_view Text8() { return AsText(Run8()); }
  std::string_view Text16() { return AsText(Run16()); }
  std::span<const std::uint8_t> Rest() { return Bytes(rest_.size()); }
  std::string_view RestText() { return AsText(Rest()); }

  static std::string_view AsText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }

 private:
  std::span<const std::uint8_t> rest_;
};

}  // namespace naru::fuzz
