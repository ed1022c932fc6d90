#pragma once
// The pseudo-terminal under the simulated sensor: creation, the slave's line speed, publication.
#include <cstdint>
#include <optional>
#include <string>

namespace naru::sim {

/// A master/slave pair. The slave is held open here as well, so that the master never sees a
/// hang-up when the client closes its side, and it starts in raw mode (no echo, no translation).
struct PtyPair {
  int master = -1;  ///< non-blocking
  int slaveHolder = -1;
  std::string slavePath;
};

/// Creates a pair; false (with `error`) on failure, with nothing left open.
[[nodiscard]] bool OpenPtyPair(PtyPair& pair, std::string* error);
void ClosePtyPair(PtyPair& pair) noexcept;

/// The speed the client set on the slave, read through the master; empty when it cannot be read.
[[nodiscard]] std::optional<std::uint32_t> SlaveLineSpeed(int master) noexcept;

/// Publishes `link` as a symbolic link to `target`, replacing whatever link was there (atomically,
/// through a rename). Creates the link's folder if missing. Refuses to replace a non-link.
[[nodiscard]] bool PublishLink(const std::string& link, const std::string& target, std::string* error);
/// Removes `link` if it is still a link to `target` (another sensor may have taken the name over).
void UnpublishLink(const std::string& link, const std::string& target) noexcept;

}  // namespace naru::sim
