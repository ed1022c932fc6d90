#pragma once
// The stability indicator of the Calibration Table page: the level counts as stable when the last
// five samples are equal.
#include <array>
#include <cstdint>

namespace naru::pages {

/// A colour as red, green and blue.
struct Rgb {
  std::uint8_t r;
  std::uint8_t g;
  std::uint8_t b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
inline constexpr Rgb kStableColour{0, 204, 0};
inline constexpr Rgb kUnstableColour{255, 255, 0};
/// Background of the header cells and of the point-number cells.
inline constexpr Rgb kFixedCellColour{224, 224, 224};

inline constexpr const char* kStableText = "Stable";
inline constexpr const char* kUnstableText = "Unstable";

/// A ring of five level samples. It starts as five zeros, so the zeros take part in the first
/// comparisons. Used on the user-interface thread only.
class LevelStabilityWindow {
 public:
  static constexpr int kSamples = 5;

  /// Stores `level` at the write index and advances it; returns true when all five samples are
  /// now equal.
  bool Add(int level) noexcept;
  [[nodiscard]] bool Unstable() const noexcept { return unstable_; }
  [[nodiscard]] const char* Text() const noexcept { return unstable_ ? kUnstableText : kStableText; }
  [[nodiscard]] Rgb Colour() const noexcept { return unstable_ ? kUnstableColour : kStableColour; }

  /// The one window of the program: never reset, so it survives tab switches.
  static LevelStabilityWindow& Program() noexcept;

 private:
  std::array<int, kSamples> samples_{};
  int index_ = 0;
  bool unstable_ = false;
};

}  // namespace naru::pages
