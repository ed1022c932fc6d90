// The naru-sim program as a user runs it: published line, commands on standard input, clean exit.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "SimFixture.h"
#include "link/Codes.h"

extern char** environ;

namespace naru::sim::test {
namespace {

/// naru-sim in a child process, with pipes on its standard input and output.
class SimProgram {
 public:
  explicit SimProgram(std::vector<std::string> args) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    args.insert(args.begin(), NARU_SIM_PROGRAM);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, NARU_SIM_PROGRAM, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~SimProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (stdin_ >= 0) ::close(stdin_);
    if (stdout_ >= 0) ::close(stdout_);
  }
  SimProgram(const SimProgram&) = delete;
  SimProgram& operator=(const SimProgram&) = delete;

  [[nodiscard]] bool running() const noexcept { return pid_ > 0; }

  /// The next line of its output (without the line end); empty at the deadline.
  std::string ReadLine(std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const std::size_t end = buffered_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffered_.substr(0, end);
        buffered_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return {};
      pollfd pfd{stdout_, POLLIN, 0};
      if (::poll(&pfd, 1, static_cast<int>(left)) <= 0) continue;
      char chunk[256];
      const ssize_t n = ::read(stdout_, chunk, sizeof chunk);
      if (n <= 0) return {};
      buffered_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  bool Command(const std::string& line) {
    const std::string text = line + "\n";
    return ::write(stdin_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }

  /// Sends `signal` and returns the exit status (-1 if it did not end normally).
  int Stop(int signal) {
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  std::string buffered_;
};

TEST(SimProgram, PublishesTakesCommandsAndCleansUpOnSignal) {
  TempDir dir;
  const std::string ports = dir.path() + "/ports";
  const std::string dump = dir.path() + "/state.txt";
  SimProgram program({"--port-dir", ports, "--port", "6", "--baud", "38400", "--no-animate", "--serial", "0badf00d",
                      "--type", "3", "--dump", dump});
  ASSERT_TRUE(program.running());
  const std::string banner = program.ReadLine();
  EXPECT_NE(banner.find("COM6 -> /dev/pts/"), std::string::npos) << banner;
  EXPECT_NE(banner.find("at 38400 bit/s in " + ports), std::string::npos) << banner;

  PtyClient client(ports + "/COM6");
  ASSERT_TRUE(client.ok());
  ASSERT_TRUE(client.SetSpeed(38400));
  ASSERT_TRUE(client.Send(Request(FMT_GET_SERIAL_ID)));
  EXPECT_EQ(client.Receive(8, 3s), Answer(FMT_GET_SERIAL_ID, {0x0D, 0xF0, 0xAD, 0x0B}));

  ASSERT_TRUE(program.Command("fault wrongfmt 32"));
  EXPECT_NE(program.ReadLine().find("fault wrongfmt on fmt 32"), std::string::npos);
  ASSERT_TRUE(client.Send(Request(FMT_GET_SENSOR_TYPE)));
  const std::vector<std::uint8_t> spoiled = client.Receive(5, 3s);
  ASSERT_EQ(spoiled.size(), 5U);
  EXPECT_EQ(CheckResponse(spoiled.data(), 1, FMT_GET_SENSOR_TYPE), FrameCheck::WrongFmt);
  ASSERT_TRUE(client.Send(Request(FMT_GET_SENSOR_TYPE)));
  EXPECT_EQ(client.Receive(5, 3s), Answer(FMT_GET_SENSOR_TYPE, {3}));

  EXPECT_EQ(program.Stop(SIGINT), 0);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(ports + "/COM6")));
  SimSensor loaded(SimOptions{});
  std::string text;
  std::string error;
  {
    std::ifstream in(dump);
    ASSERT_TRUE(in.good());
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_TRUE(loaded.LoadState(text, &error)) << error;
  EXPECT_EQ(+loaded.Records().params.device.serialId, 0x0BADF00DU);
  EXPECT_EQ(+loaded.Records().params.device.sensorBaudRate, 38400U);
}

TEST(SimProgram, QuitCommandEndsItAndBadOptionsAreRefused) {
  TempDir dir;
  {
    SimProgram program({"--port-dir", dir.path(), "--no-animate"});
    ASSERT_FALSE(program.ReadLine().empty());
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() + "/COM3"));
    ASSERT_TRUE(program.Command("quit"));
    EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists(std::filesystem::symlink_status(dir.path() + "/COM3")); }));
    EXPECT_EQ(program.Stop(SIGTERM), 0);
  }
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"--port", "0"}, {"--baud", "fast"}, {"--frobnicate"},
                                               {"--password", "much-too-long"}, {"--state", dir.path() + "/missing"}}) {
    std::vector<std::string> args{"--port-dir", dir.path()};
    args.insert(args.end(), bad.begin(), bad.end());
    SimProgram program(args);
    EXPECT_TRUE(program.ReadLine(5s).empty()) << bad[0];  // ends without publishing anything
    EXPECT_EQ(program.Stop(0), 2 - (bad[0] == "--state" ? 1 : 0)) << bad[0];
  }
}

}  // namespace
}  // namespace naru::sim::test
