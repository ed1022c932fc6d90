#include "cli/PerSensorFile.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "cli/Output.h"

namespace naru::cli {
namespace {

/// `text` with every `name` replaced by `value`.
std::string ReplaceAll(std::string text, std::string_view name, const std::string& value) {
  for (std::size_t at = 0; (at = text.find(name, at)) != std::string::npos; at += value.size())
    text.replace(at, name.size(), value);
  return text;
}

}  // namespace

int CheckPerSensorFileName(const CommandArgs& args, const std::string& path) {
  if (!args.ManyPorts() || path.find("{port}") != std::string::npos || path.find("{serial}") != std::string::npos)
    return kExitOk;
  ReportError(
      "with several ports FILE needs {port} or {serial} in its name, so that each sensor gets a file "
      "of its own (e.g. 'settings-{serial}.kcfg')");
  return kExitUsage;
}

std::string PerSensorFileName(const CommandArgs& args, std::string path, const std::string& port,
                              std::uint32_t serialId) {
  if (!args.ManyPorts()) return path;
  char serial[16];
  std::snprintf(serial, sizeof serial, "%08X", serialId);
  return ReplaceAll(ReplaceAll(std::move(path), "{port}", port), "{serial}", serial);
}

}  // namespace naru::cli
