#include "sim/SimBootloader.h"

#include <utility>

namespace naru::sim {

SimBootloader::SimBootloader(std::function<void(const std::uint8_t*, std::size_t)> send) : send_(std::move(send)) {}

void SimBootloader::OnBytes(const std::uint8_t* /*data*/, std::size_t /*n*/) {}

bool SimBootloader::WantsExit() const { return false; }

}  // namespace naru::sim
