/*
 * Parses one command line typed to the simulator and applies it to a SimSensor. RunCommand splits
 * the line into words and picks a handler by the first word; fault and adapter commands go to
 * their own helpers, and the rest are handled inline. Numbers go through Number or Decimal, which
 * reject any trailing text and any value outside the range given. Each outcome comes back as a
 * CommandResult, where Error sets ok to false. State and flash files are written with owner-only
 * permissions on creation and read whole.
 */
#include "sim/SimCommands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace naru::sim {
namespace {

// One row of kKinds; ParseFaultKind and FaultKindName both search that table, so a kind's name and
// its parse always agree.
struct KindName {
  FaultKind kind;
  std::string_view name;
};
constexpr KindName kKinds[] = {
    {FaultKind::BadChecksum, "checksum"}, {FaultKind::WrongFmt, "wrongfmt"}, {FaultKind::Silence, "silence"},
    {FaultKind::Truncate, "truncate"},    {FaultKind::Refuse, "refuse"},     {FaultKind::Noise, "noise"},
    {FaultKind::Delay, "delay"},          {FaultKind::Ignore, "ignore"},
};

// Runs of spaces, tabs and carriage returns separate words and never yield an empty word, so "
// fault  silence\r" gives {"fault", "silence"}. The views point into `line`, which must outlive
// them.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

/// A whole number, decimal or 0x-hexadecimal, within [low, high].
std::optional<long> Number(std::string_view word, long low, long high) {
  int base = 10;
  // The prefix counts only with at least one digit after it, so a bare "0x" stays decimal and
  // fails at the 'x'; "0x1F" parses as 31.
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    word.remove_prefix(2);
    base = 16;
  }
  long value = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value, base);
  // A word with trailing text such as "12ms" stops at 'm' and fails the end check; a value too big
  // for long fails through `ec`.
  if (ec != std::errc() || end != word.data() + word.size() || value < low || value > high) return std::nullopt;
  return value;
}

/// A decimal number such as 356.4 within [low, high].
std::optional<double> Decimal(std::string_view word, double low, double high) {
  double value = 0;
  // Fixed format takes no exponent, so "1e3" stops at 'e' and fails. The negated comparison also
  // rejects a NaN, for which both comparisons are false.
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value, std::chars_format::fixed);
  if (ec != std::errc() || end != word.data() + word.size() || !(value >= low && value <= high)) return std::nullopt;
  return value;
}

// ok and quit are both false.
CommandResult Error(std::string message) { return {false, false, std::move(message)}; }

/// How long a power loss keeps the sensor silent unless the command says otherwise.
constexpr long kPowerOffMs = 5000;

/// fault powerloss N [ms]: the power fails while the block after the next N is programmed.
CommandResult PowerLossCommand(SimSensor& sensor, const std::vector<std::string_view>& w) {
  // Takes "fault powerloss N" with an optional time in ms. N is capped at 1,000,000 so the cast to
  // int below cannot overflow.
  if (w.size() < 3 || w.size() > 4) return Error("usage: fault powerloss AFTER_N_WRITES [ms]");
  const auto writes = Number(w[2], 0, 1'000'000);
  if (!writes) return Error("AFTER_N_WRITES must be 0 or more");
  long offMs = kPowerOffMs;
  if (w.size() > 3) {
    const auto ms = Number(w[3], 0, 3'600'000);
    if (!ms) return Error("the time without power must be 0 to 3600000 ms");
    offMs = *ms;
  }
  sensor.InjectPowerLoss(static_cast<int>(*writes), std::chrono::milliseconds(offMs));
  return {true, false,
          "power loss after " + std::to_string(*writes) + " written blocks, off for " + std::to_string(offMs) + " ms"};
}

CommandResult FaultCommand(SimSensor& sensor, const std::vector<std::string_view>& w) {
  // powerloss takes different arguments, so it is split off before the general usage check.
  if (w.size() > 1 && w[1] == "powerloss") return PowerLossCommand(sensor, w);
  if (w.size() < 2 || w.size() > 5) return Error("usage: fault KIND [fmt|any] [count] [ms]");
  const std::optional<FaultKind> kind = ParseFaultKind(w[1]);
  if (!kind) return Error("unknown fault kind '" + std::string(w[1]) + "'");
  Fault fault;
  fault.kind = *kind;
  // A delay fault waits 1000 ms unless a fifth word overrides it below.
  if (kind == FaultKind::Delay) fault.delay = std::chrono::milliseconds(1000);
  // When the word is absent or "any", fault.fmt keeps its constructed value; a negative fmt is
  // reported as "any fmt".
  if (w.size() > 2 && w[2] != "any") {
    const auto fmt = Number(w[2], 0, 255);
    if (!fmt) return Error("fmt must be 0 to 255 or 'any'");
    fault.fmt = static_cast<int>(*fmt);
  }
  if (w.size() > 3) {
    const auto count = Number(w[3], 1, 1'000'000);
    if (!count) return Error("count must be 1 or more");
    fault.count = static_cast<int>(*count);
  }
  if (w.size() > 4) {
    const auto ms = Number(w[4], 0, 600'000);
    // The same message covers a bad number and a time given to a non-delay kind. For example,
    // "fault delay any 2 250" queues a 250 ms delay twice, while "fault silence 3 1 100" is
    // refused.
    if (!ms || kind != FaultKind::Delay) return Error("a time in ms belongs only to a delay fault");
    fault.delay = std::chrono::milliseconds(*ms);
  }
  sensor.InjectFault(fault);
  return {true, false,
          "fault " + std::string(FaultKindName(fault.kind)) + " on " +
              (fault.fmt < 0 ? std::string("any fmt") : "fmt " + std::to_string(fault.fmt)) + " x" +
              std::to_string(fault.count)};
}

std::string AdapterText(const AdapterOptions& a) {
  std::string text = "adapter: echo ";
  text += a.echo ? "on" : "off";
  text += ", latency ";
  // When a latency file is set, it is shown instead of latencyMs.
  text += a.latencyFile.empty() ? std::to_string(a.latencyMs) + " ms" : "from " + a.latencyFile;
  text += ", first " + std::to_string(a.lostAnswerBytes) + " answer bytes lost";
  return text;
}

CommandResult AdapterCommand(SimSensor& sensor, const std::vector<std::string_view>& w) {
  // The current options are edited as a copy and stored only on success, so a rejected command
  // leaves the adapter as it was.
  AdapterOptions adapter = sensor.Adapter();
  if (w.size() == 1) return {true, false, AdapterText(adapter)};
  if (w.size() != 3) return Error("usage: adapter [echo on|off | latency MS|FILE | lose K]");
  if (w[1] == "echo" && (w[2] == "on" || w[2] == "off")) {
    adapter.echo = w[2] == "on";
  } else if (w[1] == "latency") {
    // A number is tried first, so "12" means milliseconds; a file must start with '/' or '.', as
    // in "./lat.txt". Setting milliseconds clears the file so that they take effect.
    if (const auto ms = Number(w[2], 0, 255)) {
      adapter.latencyMs = static_cast<std::uint32_t>(*ms);
      adapter.latencyFile.clear();
    } else if (!w[2].empty() && (w[2].front() == '/' || w[2].front() == '.')) {
      adapter.latencyFile = std::string(w[2]);
    } else {
      return Error("latency takes 0 to 255 ms or the path of a file that holds them");
    }
  } else if (w[1] == "lose") {
    const auto k = Number(w[2], 0, 64);
    if (!k) return Error("lose takes 0 to 64 bytes");
    adapter.lostAnswerBytes = static_cast<int>(*k);
  } else {
    return Error("usage: adapter [echo on|off | latency MS|FILE | lose K]");
  }
  // SetAdapter also wakes a running sensor thread, so the change applies at once.
  sensor.SetAdapter(adapter);
  return {true, false, AdapterText(adapter)};
}

}  // namespace

std::optional<FaultKind> ParseFaultKind(std::string_view name) noexcept {
  for (const KindName& k : kKinds) {
    if (k.name == name) return k.kind;
  }
  return std::nullopt;
}

std::string_view FaultKindName(FaultKind kind) noexcept {
  for (const KindName& k : kKinds) {
    if (k.kind == kind) return k.name;
  }
  return "?";
}

CommandResult RunCommand(SimSensor& sensor, std::string_view line) {
  const std::vector<std::string_view> w = Words(line);
  // front() cannot meet an empty word, because Words never yields one. Blank and '#' lines return
  // a default result: ok, no quit, no message.
  if (w.empty() || w[0].front() == '#') return {};
  const std::string_view verb = w[0];
  if (verb == "fault") return FaultCommand(sensor, w);
  if (verb == "adapter") return AdapterCommand(sensor, w);
  if (verb == "clear" && w.size() == 1) {
    sensor.ClearFaults();
    // Besides emptying the fault queue, this passes -1 to ArmPowerLoss on the bootloader state.
    sensor.Bootloader().ArmPowerLoss(-1);
    return {true, false, "faults cleared"};
  }
  if (verb == "dump" && w.size() == 2) {
    std::string error;
    if (!WriteStateFile(std::string(w[1]), sensor.DumpState(), &error)) return Error(error);
    return {true, false, "state written to " + std::string(w[1])};
  }
  if (verb == "flash" && w.size() == 4) {
    // What a firmware update programmed, for a comparison byte for byte with the image sent.
    const SimFlashGeometry& flash = sensor.Bootloader().Geometry();
    std::uint32_t address = 0;
    // The address is hexadecimal without a prefix, such as "08002800".
    const auto [end, ec] = std::from_chars(w[1].data(), w[1].data() + w[1].size(), address, 16);
    const auto count = Number(w[2], 1, static_cast<long>(flash.size));
    // The bound is written as a subtraction so that address + count cannot overflow; count ≤ size
    // keeps size - count from wrapping. For example, with a 0x10000-byte flash and count 0x100,
    // the last valid address is base + 0xFF00.
    if (ec != std::errc() || end != w[1].data() + w[1].size() || !count || address < flash.base ||
        address - flash.base > flash.size - static_cast<std::uint32_t>(*count))
      return Error("usage: flash ADDRESS COUNT FILE (a hexadecimal address and a count inside the flash)");
    const std::vector<std::uint8_t> bytes = sensor.Bootloader().ReadFlash(address, static_cast<std::size_t>(*count));
    std::string error;
    // The bytes are written raw, with no text conversion.
    if (!WriteStateFile(std::string(w[3]), std::string(bytes.begin(), bytes.end()), &error)) return Error(error);
    return {true, false, "flash written to " + std::string(w[3])};
  }
  if (verb == "load" && w.size() == 2) {
    std::string text;
    std::string error;
    // LoadState runs only after a successful read; whichever step fails fills `error`.
    if (!ReadStateFile(std::string(w[1]), text, &error) || !sensor.LoadState(text, &error)) return Error(error);
    return {true, false, "state loaded from " + std::string(w[1])};
  }
  if (verb == "power" && w.size() == 2 && w[1] == "on") {
    // Asking for power when it is already on is not an error.
    if (!sensor.PoweredOff()) return {true, false, "the power is on"};
    sensor.RestorePower();
    return {true, false, "power restored: the sensor waits in its bootloader"};
  }
  if (verb == "baud" && w.size() == 2) {
    const auto baud = Number(w[1], 1, 4'000'000);
    if (!baud) return Error("baud must be a positive speed in bit/s");
    // This also stores the speed in the sensor's records.
    sensor.SetLineSpeed(static_cast<std::uint32_t>(*baud));
    return {true, false, "listening at " + std::to_string(*baud) + " bit/s"};
  }
  if (verb == "fuel" && (w.size() == 2 || w.size() == 3)) {
    const auto permille = Decimal(w[1], 0, 1000);
    // The time defaults to 3 s. A level of "500" becomes a fraction of 0.5, and the message
    // repeats the word as typed.
    const auto seconds = w.size() == 3 ? Number(w[2], 0, 3600) : std::optional<long>(3);
    if (!permille || !seconds) return Error("usage: fuel PERMILLE [SECONDS] (0..1000 of a full tank, over 0..3600 s)");
    sensor.PourTo(*permille / 1000.0, static_cast<double>(*seconds));
    return {true, false, "pouring to " + std::string(w[1]) + " permille over " + std::to_string(*seconds) + " s"};
  }
  if (verb == "status" && w.size() == 1) {
    std::ostringstream out;
    out << sensor.LinkPath() << " -> " << sensor.DevicePath() << " at " << sensor.LineSpeed() << " bit/s"
        << (sensor.InBootloader() ? ", in the bootloader" : "") << (sensor.PoweredOff() ? ", without power" : "")
        << ", " << sensor.FrameLog().size() << " frames received";
    return {true, false, out.str()};
  }
  if (verb == "help" && w.size() == 1) {
    return {true, false,
            "commands: fault KIND [fmt|any] [count] [ms] (KIND: checksum wrongfmt silence truncate refuse noise delay "
            "ignore), "
            "fault powerloss AFTER_N_WRITES [ms], power on, fuel PERMILLE [SECONDS], clear, dump FILE, load FILE, "
            "flash ADDRESS COUNT FILE, baud B, "
            "adapter [echo on|off | latency MS|FILE | lose K], status, quit"};
  }
  if (verb == "quit" && w.size() == 1) return {true, true, {}};
  // The whole line is echoed back, so a known verb with the wrong word count, such as "status
  // now", ends up here too.
  return Error("unknown command '" + std::string(line) + "' (try help)");
}

bool WriteStateFile(const std::string& path, const std::string& text, std::string* error) {
  // O_TRUNC replaces the old content. The owner-only mode applies only when the file is created,
  // so an existing file keeps its permissions.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    if (error != nullptr) *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // An interrupted write is retried. Any other failure, or a zero-byte write, stops the loop
    // short, and `ok` then comes out false.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // The descriptor is closed even after a short write; this message carries no errno text.
  const bool ok = ::close(fd) == 0 && done == text.size();
  if (!ok && error != nullptr) *error = "cannot write " + path;
  return ok;
}

bool ReadStateFile(const std::string& path, std::string& text, std::string* error) {
  // Binary mode keeps the bytes as they are on disk.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error != nullptr) *error = "cannot read " + path;
    return false;
  }
  std::ostringstream all;
  all << in.rdbuf();
  // Only a hard read error on `in` counts as a failure, so an empty file returns true with empty
  // text.
  if (in.bad()) {
    if (error != nullptr) *error = "cannot read " + path;
    return false;
  }
  text = all.str();
  return true;
}

}  // namespace naru::sim
