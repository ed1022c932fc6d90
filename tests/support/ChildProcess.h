#pragma once
// Runs one of our programs as a child process with its standard output and error in pipes (and,
// when asked, its standard input), so that a test sees exactly what a script or a user would:
// the lines, the exit status, the reaction to commands and signals.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace naru::test {

class ChildProcess {
 public:
  using Clock = std::chrono::steady_clock;

  /// What the child reads: nothing (/dev/null), or what the test writes with WriteInput.
  enum class Input { None, Pipe };

  /// Starts `argv[0]` as below, with standard input read from the file `stdinPath`.
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
               const std::string& stdinPath)
      : ChildProcess(argv, extraEnv, Input::None, stdinPath) {}

  /// Starts `argv[0]` with the remaining arguments and the test's environment plus `extraEnv`
  /// ("NAME=value" entries, which win over the inherited ones; "NAME" alone removes it). Standard
  /// input is a pipe for WriteInput/WriteLine (Input::Pipe) or the file `stdinPath`.
  explicit ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {},
                        Input input = Input::None, const std::string& stdinPath = "/dev/null") {
    int outPipe[2];
    int errPipe[2];
    int inPipe[2] = {-1, -1};
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return;
    if (::pipe2(errPipe, O_CLOEXEC) != 0 || (input == Input::Pipe && ::pipe2(inPipe, O_CLOEXEC) != 0)) {
      for (const int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) ::close(fd);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input == Input::Pipe) posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    else posix_spawn_file_actions_addopen(&actions, 0, stdinPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    // Only the three standard streams go to the child: a descriptor it inherited by chance (a
    // pipe of the shell or of ctest that runs the test) would stay open in a child that outlives
    // a crashed test, and whoever reads that pipe would wait for its end until the time-out.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    const auto named = [&extraEnv](const char* entry) {
      for (const std::string& e : extraEnv) {
        const std::string name = e.substr(0, e.find('='));
        if (std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=') return true;
      }
      return false;
    };
    for (const std::string& e : extraEnv)
      if (e.find('=') != std::string::npos) env.push_back(const_cast<char*>(e.c_str()));
    for (char** e = environ; *e != nullptr; ++e)
      if (!named(*e)) env.push_back(*e);
    env.push_back(nullptr);
    if (::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
    if (input == Input::Pipe) {
      ::close(inPipe[0]);
      inFd_ = inPipe[1];
    }
  }

  ~ChildProcess() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (outFd_ >= 0) ::close(outFd_);
    if (errFd_ >= 0) ::close(errFd_);
    if (inFd_ >= 0) ::close(inFd_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  [[nodiscard]] bool started() const noexcept { return pid_ > 0; }
  [[nodiscard]] pid_t pid() const noexcept { return pid_; }

  /// Reads output until `done` holds or both pipes are closed or the timeout passes; returns `done`'s verdict.
  bool ReadUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
      if (outFd_ < 0 && errFd_ < 0) return done();
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
      if (::poll(fds, 2, static_cast<int>(left)) < 0) return false;
      Drain(fds[0], outFd_, out);
      Drain(fds[1], errFd_, err);
    }
    return true;
  }

  /// Waits for the child to end, collecting its output. False when it is still running at the
  /// timeout (it is then killed by the destructor).
  bool Wait(std::chrono::milliseconds timeout) {
    if (!ReadUntil([this] { return outFd_ < 0 && errFd_ < 0; }, timeout)) return false;
    // Both pipes closed: the child has ended (it starts no children of its own), unless the test
    // closed them itself (CloseOutput): then its end is looked for until the timeout.
    const auto deadline = Clock::now() + timeout;
    int status = 0;
    for (;;) {
      const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
      if (ended == pid_) break;
      if (ended < 0 || Clock::now() >= deadline) return false;
      ::poll(nullptr, 0, 10);
    }
    exited_ = true;
    status_ = status;
    return true;
  }

  void Signal(int signal) const { ::kill(pid_, signal); }

  /// Stops reading the child's standard output and error, as `naructl ... | head -n 1` does once
  /// it has its line: the child's next write to either finds a pipe nobody reads.
  void CloseOutput() {
    for (int* fd : {&outFd_, &errFd_})
      if (*fd >= 0) {
        ::close(*fd);
        *fd = -1;
      }
  }

  /// Sends `signal` (none when 0), waits for the end and returns the exit code (-1 when the child
  /// did not exit normally or is still running after a minute).
  int Stop(int signal) {
    if (signal != 0 && !exited_) Signal(signal);
    if (!exited_ && !Wait(std::chrono::minutes(1))) return -1;
    return exitCode();
  }

  /// Writes `line` and a line end to the child's standard input (Input::Pipe).
  bool WriteLine(const std::string& line) { return WriteText(line + "\n"); }

  /// Writes `text` as it is to the child's standard input (Input::Pipe).
  bool WriteText(const std::string& text) {
    return inFd_ >= 0 && ::write(inFd_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }

  /// Ends the child's standard input (Input::Pipe): it reads the end of its input next.
  void CloseInput() {
    if (inFd_ >= 0) ::close(inFd_);
    inFd_ = -1;
  }

  /// The next line of standard output that this call has not returned yet (without its line
  /// end); empty when `timeout` passes first or the output ends.
  std::string ReadLine(std::chrono::milliseconds timeout) {
    std::size_t end = std::string::npos;
    if (!ReadUntil([&] { return (end = out.find('\n', lineStart_)) != std::string::npos; }, timeout)) return {};
    std::string line = out.substr(lineStart_, end - lineStart_);
    lineStart_ = end + 1;
    return line;
  }

  [[nodiscard]] bool exitedNormally() const { return exited_ && WIFEXITED(status_); }
  [[nodiscard]] int exitCode() const { return exited_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }

  /// The complete lines of `text` (without their line ends).
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
      lines.push_back(text.substr(start, nl - start));
    return lines;
  }

  std::string out;
  std::string err;

 private:
  static void Drain(const pollfd& p, int& fd, std::string& into) {
    if (fd < 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      ::close(fd);
      fd = -1;
    }
  }

  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  int inFd_ = -1;
  std::size_t lineStart_ = 0;  ///< where ReadLine looks for the next line in `out`
  bool exited_ = false;
  int status_ = 0;
};

}  // namespace naru::test
