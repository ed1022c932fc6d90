/*
 * Keeps a fixed ring of samples, overwriting the oldest and rechecking all of them for equality on
 * each add.
 */
#include "pages/core/LevelStability.h"

#include <algorithm>

namespace naru::pages {

bool LevelStabilityWindow::Add(int level) noexcept {
  samples_[static_cast<std::size_t>(index_)] = level;
  index_ = (index_ + 1) % kSamples;
  unstable_ = std::any_of(samples_.begin(), samples_.end(), [&](int sample) { return sample != samples_[0]; });
  return !unstable_;
}

LevelStabilityWindow& LevelStabilityWindow::Program() noexcept {
  // A function-local static, created on first use and shared by every caller.
  static LevelStabilityWindow window;
  return window;
}

}  // namespace naru::pages
