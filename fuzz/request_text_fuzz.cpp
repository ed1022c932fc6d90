// Fuzzes the text parsers of the link: mode strings and port names.
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/PortNames.h"
#include "link/SerialPort.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  naru::LineSettings settings;
  if (naru::ParseModeString(text, settings) && (settings.baudRate == 0 || settings.dataBits < 5)) __builtin_trap();
  const auto path = naru::PortDevicePath(text);
  if (path && path->find("..") != std::string::npos) __builtin_trap();
  return 0;
}
