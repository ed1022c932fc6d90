#pragma once
// The commands the naru-sim program takes on its standard input, one per line.
#include <optional>
#include <string>
#include <string_view>

#include "sim/SimSensor.h"

namespace naru::sim {

struct CommandResult {
  bool ok = true;
  bool quit = false;
  std::string message;  ///< what to tell the user; empty when there is nothing to say
};

/// Runs one line:
///   fault KIND [fmt|any] [count] [ms]  KIND: checksum, wrongfmt, silence, truncate, refuse, noise, delay,
///                                      ignore (a write acknowledged but not stored)
///                                      (ms: the extra delay of a delay fault, 1000 by default)
///   fault powerloss AFTER_N_WRITES [ms]  during a firmware update, the power fails while the block
///                                      after the next N is programmed; silent for ms (5000 by
///                                      default), then the sensor waits in its bootloader
///   power on                           end a power failure now
///   clear                              forget the injected faults
///   dump FILE / load FILE              save / load the sensor's memory as text
///   flash ADDRESS COUNT FILE           save COUNT bytes of the bootloader's flash from ADDRESS
///                                      (hexadecimal, e.g. 08002800) as they are
///   baud B                             listen at B bit/s
///   adapter echo on|off                the adapter's RS-485 echo
///   adapter latency MS | FILE          the adapter's latency timer, in ms or read from FILE
///   adapter lose K                     the first K bytes of every answer are lost
///   adapter                            what the adapter model does now
///   status, help, quit
/// Blank lines and lines starting with '#' do nothing.
[[nodiscard]] CommandResult RunCommand(SimSensor& sensor, std::string_view line);

[[nodiscard]] std::optional<FaultKind> ParseFaultKind(std::string_view name) noexcept;
[[nodiscard]] std::string_view FaultKindName(FaultKind kind) noexcept;

/// Writes `text` to `path`, readable by the owner only (the memory holds the sensor's password).
[[nodiscard]] bool WriteStateFile(const std::string& path, const std::string& text, std::string* error);
/// Reads a whole state file.
[[nodiscard]] bool ReadStateFile(const std::string& path, std::string& text, std::string* error);

}  // namespace naru::sim
