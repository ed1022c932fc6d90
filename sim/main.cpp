// naru-sim: a simulated NARU sensor on a pseudo-terminal, published as COMn in a port folder.
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

#include "link/Codes.h"
#include "naru/Version.h"
#include "sim/SimCommands.h"
#include "sim/SimSensor.h"

namespace {

using naru::sim::SimOptions;
using naru::sim::SimSensor;

// Printed to standard output by --help, and to standard error after every argument error.
constexpr const char* kUsage =
    "usage: naru-sim [--port-dir DIR] [--port N] [--baud B] [--pace] [--delay MS]\n"
    "                [--state FILE] [--dump FILE] [--animate|--no-animate]\n"
    "                [--password TEXT] [--serial HEX] [--type N]\n"
    "                [--echo] [--latency MS] [--latency-file FILE] [--lose-first K]\n"
    "       naru-sim --version\n"
    "Publishes a simulated sensor as DIR/COMn (DIR: $NARU_PORT_DIR or /tmp/naru-ports) and answers\n"
    "until SIGINT/SIGTERM or 'quit' on standard input. Commands on standard input: 'help'.\n"
    "A USB serial adapter between the line and the program can be modelled:\n"
    "  --echo             every byte the program sends comes back to it (two-wire RS-485)\n"
    "  --latency MS       bytes to the program are held until 62 wait or MS (1..255) have passed\n"
    "  --latency-file F   the same, the timer read from F (e.g. a latency_timer file) when it starts\n"
    "  --lose-first K     the first K bytes of every answer are lost (a slow transceiver)\n";

// The *Given flags record whether an option appeared, since 0 or an empty text are valid values;
// `type` uses -1 for not given.
struct Args {
  SimOptions sim;
  bool baudGiven = false;
  std::string stateFile;
  std::string dumpFile;
  std::string password;
  bool passwordGiven = false;
  unsigned long serial = 0;
  bool serialGiven = false;
  int type = -1;
};

// Needs the whole text to be a number in `base` no larger than `max`. A leading '-' is refused,
// because strtoul would accept it and negate the value. Empty text, trailing characters and
// overflow also fail and leave `out` untouched. With base 10 and max 255, "255" passes and "256"
// fails.
bool ParseUnsigned(const char* text, int base, unsigned long max, unsigned long& out) {
  if (text == nullptr || *text == '\0' || *text == '-') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(text, &end, base);
  if (errno != 0 || *end != '\0' || value > max) return false;
  out = value;
  return true;
}

// Always false, so ParseArgs can return it directly.
bool Fail(const std::string& message) {
  std::cerr << "naru-sim: " << message << "\n" << kUsage;
  return false;
}

// The defaults differ from SimOptions: port 3 and animation on. Options are taken in order, so a
// later one overrides an earlier one; `--animate --no-animate` ends with animation off.
bool ParseArgs(int argc, char** argv, Args& args) {
  const char* envDir = std::getenv("NARU_PORT_DIR");
  // An empty NARU_PORT_DIR counts as unset.
  args.sim.portDir = envDir != nullptr && *envDir != '\0' ? envDir : "/tmp/naru-ports";
  args.sim.portNumber = 3;
  args.sim.baudRate = 19200;
  args.sim.animate = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view opt = argv[i];
    // Only needValue consumes the next argument, by advancing i, so a flag without a value never
    // swallows the option after it.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    unsigned long number = 0;
    auto needValue = [&] {
      if (value == nullptr) return Fail("option " + std::string(opt) + " needs a value");
      ++i;
      return true;
    };
    if (opt == "--help" || opt == "-h") {
      std::cout << kUsage;
      // Exits at once, so options after --help are not checked.
      std::exit(0);
    } else if (opt == "--version") {
      std::cout << "naru-sim " << naru::kVersion << "\n";
      std::exit(0);
    } else if (opt == "--pace") {
      args.sim.paceAtLineSpeed = true;
    } else if (opt == "--echo") {
      args.sim.adapter.echo = true;
    } else if (opt == "--latency") {
      if (!needValue()) return false;
      if (!ParseUnsigned(value, 10, 255, number)) return Fail("--latency takes 0 to 255 ms");
      args.sim.adapter.latencyMs = static_cast<std::uint32_t>(number);
    } else if (opt == "--latency-file") {
      if (!needValue()) return false;
      args.sim.adapter.latencyFile = value;
    } else if (opt == "--lose-first") {
      if (!needValue()) return false;
      if (!ParseUnsigned(value, 10, 64, number)) return Fail("--lose-first takes 0 to 64 bytes");
      args.sim.adapter.lostAnswerBytes = static_cast<int>(number);
    } else if (opt == "--animate") {
      args.sim.animate = true;
    } else if (opt == "--no-animate") {
      args.sim.animate = false;
    } else if (opt == "--port-dir") {
      if (!needValue()) return false;
      args.sim.portDir = value;
    } else if (opt == "--port") {
      if (!needValue()) return false;
      // 0 passes ParseUnsigned, so it is refused here.
      if (!ParseUnsigned(value, 10, 255, number) || number == 0) return Fail("--port takes 1 to 255");
      args.sim.portNumber = static_cast<int>(number);
    } else if (opt == "--baud") {
      if (!needValue()) return false;
      if (!ParseUnsigned(value, 10, 4'000'000, number) || number == 0) return Fail("--baud takes a speed in bit/s");
      args.sim.baudRate = static_cast<std::uint32_t>(number);
      // Remembered so that a state file's stored speed does not override an explicit --baud.
      args.baudGiven = true;
    } else if (opt == "--delay") {
      if (!needValue()) return false;
      if (!ParseUnsigned(value, 10, 600'000, number)) return Fail("--delay takes milliseconds");
      args.sim.answerDelay = std::chrono::milliseconds(number);
    } else if (opt == "--state") {
      if (!needValue()) return false;
      args.stateFile = value;
    } else if (opt == "--dump") {
      if (!needValue()) return false;
      args.dumpFile = value;
    } else if (opt == "--password") {
      if (!needValue()) return false;
      args.password = value;
      if (args.password.size() > 8) return Fail("--password takes at most 8 characters");
      args.passwordGiven = true;
    } else if (opt == "--serial") {
      if (!needValue()) return false;
      // Read in base 16, so `--serial 1A2B` gives 0x1A2B; the limit allows at most 32 bits.
      if (!ParseUnsigned(value, 16, 0xFFFFFFFFUL, number)) return Fail("--serial takes up to 8 hex digits");
      args.serial = number;
      args.serialGiven = true;
    } else if (opt == "--type") {
      if (!needValue()) return false;
      if (!ParseUnsigned(value, 10, 255, number)) return Fail("--type takes 0 to 255");
      args.type = static_cast<int>(number);
    } else {
      return Fail("unknown option " + std::string(opt));
    }
  }
  return true;
}

/// Reads what is there on standard input and runs every complete line; false once it asks to quit.
bool ServeInput(SimSensor& sensor, std::string& pending, bool& inputOpen) {
  char buffer[512];
  const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (n <= 0) {
    if (n < 0 && errno == EINTR) return true;
    inputOpen = false;  // closed: go on answering without commands
    return true;
  }
  pending.append(buffer, static_cast<std::size_t>(n));
  if (pending.size() > 64 * 1024) pending.clear();  // a line that long is no command
  std::size_t end = 0;
  // A read may bring several lines or part of one. Only complete lines run, and the rest waits in
  // `pending` for the next read. Lines after a quit in the same read are not run.
  while ((end = pending.find('\n')) != std::string::npos) {
    const std::string line = pending.substr(0, end);
    pending.erase(0, end + 1);
    const naru::sim::CommandResult result = naru::sim::RunCommand(sensor, line);
    // Successful results go to standard output, failures to standard error.
    if (!result.message.empty()) (result.ok ? std::cout : std::cerr) << "naru-sim: " << result.message << std::endl;
    if (result.quit) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  // Argument errors exit with 2; failures while running exit with 1.
  if (!ParseArgs(argc, argv, args)) return 2;

  // The signals are taken through a descriptor, so the main loop can wait for them and for
  // standard input together; blocked before any thread starts so that every thread inherits it.
  // A shell starts background jobs with SIGINT ignored; an ignored signal never reaches the
  // descriptor, so take the default back (it stays blocked, so it cannot kill us unawares).
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  if (::pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return 1;
  const int signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC);
  if (signalFd < 0) {
    std::perror("naru-sim: signalfd");
    return 1;
  }

  std::string text;
  std::string error;
  naru::RecordData loaded{};
  bool haveState = false;
  if (!args.stateFile.empty()) {
    // Check the file before anything is published.
    SimSensor probe(args.sim);
    if (!naru::sim::ReadStateFile(args.stateFile, text, &error) || !probe.LoadState(text, &error)) {
      std::cerr << "naru-sim: " << args.stateFile << ": " << error << "\n";
      return 1;
    }
    loaded = probe.Records();
    haveState = true;
    const std::uint32_t stored = loaded.params.device.sensorBaudRate;
    // The stored speed is used only without --baud and when nonzero: a state stored at 9600 starts
    // the sensor at 9600 unless --baud says otherwise.
    if (!args.baudGiven && stored != 0) args.sim.baudRate = stored;
  }

  SimSensor sensor(args.sim);
  // Runs before Start, in this order. The loaded state replaces everything. The speed is then
  // written back, so the stored speed matches the listening speed. The command-line identity
  // options then override the file's values.
  sensor.EditRecords([&](naru::RecordData& r) {
    if (haveState) r = loaded;
    r.params.device.sensorBaudRate = args.sim.baudRate;
    if (args.passwordGiven) naru::SetFieldText(r.params.password, args.password);
    if (args.serialGiven) r.params.device.serialId = static_cast<std::uint32_t>(args.serial);
    if (args.type >= 0) r.sensorType = static_cast<std::uint8_t>(args.type);
  });
  if (!sensor.Start(&error)) {
    std::cerr << "naru-sim: " << error << "\n";
    return 1;
  }
  std::cout << "naru-sim: COM" << args.sim.portNumber << " -> " << sensor.DevicePath() << " at " << args.sim.baudRate
            << " bit/s in " << args.sim.portDir << std::endl;

  bool inputOpen = true;
  std::string pending;
  for (;;) {
    pollfd fds[2] = {{signalFd, POLLIN, 0}, {STDIN_FILENO, static_cast<short>(inputOpen ? POLLIN : 0), 0}};
    // Waits without a timeout. An interrupted wait is retried; any other error leaves the loop and
    // goes on to shutdown.
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // The signal descriptor is checked first, so a pending signal ends the loop before any input
    // is served.
    if ((fds[0].revents & POLLIN) != 0) break;
    // POLLHUP is included so the end of input is read, and ServeInput sees it as a read of 0
    // bytes.
    if ((fds[1].revents & (POLLIN | POLLHUP)) != 0 && !ServeInput(sensor, pending, inputOpen)) break;
    if ((fds[1].revents & (POLLERR | POLLNVAL)) != 0) inputOpen = false;
  }

  // The sensor stops answering before the dump is taken.
  sensor.Stop();
  int status = 0;
  if (!args.dumpFile.empty()) {
    // A failed dump only changes the exit status; the sensor has already stopped.
    if (naru::sim::WriteStateFile(args.dumpFile, sensor.DumpState(), &error)) {
      std::cout << "naru-sim: state written to " << args.dumpFile << std::endl;
    } else {
      std::cerr << "naru-sim: " << error << "\n";
      status = 1;
    }
  }
  ::close(signalFd);
  return status;
}
