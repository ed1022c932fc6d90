/*
 * Whole-file reads and writes in binary mode, so bytes pass through with no line-end translation,
 * plus a shell command runner that turns the status into an exit code.
 */
#include "tests/support/Files.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace naru::test {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A stream that failed to open yields no characters, so an unreadable file reads as an empty
  // string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  // getline splits on '\n' only, so in binary mode a file with "\r\n" ends keeps the '\r' at the
  // end of each line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<std::uint8_t> ReadBinaryFile(const std::string& path) {
  const std::string bytes = ReadAll(path);
  return {bytes.begin(), bytes.end()};
}

void WriteBinaryFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int RunCommand(const std::string& command) {
  const int status = std::system(command.c_str());
#ifdef _WIN32
  return status;  // the command's exit status itself
#else
  // std::system gives -1 when no shell could be started, and a command ended by a signal is also
  // reported as -1.
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
#endif
}

}  // namespace naru::test
