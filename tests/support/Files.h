#pragma once
// Whole files in and out, for tests that make their inputs and read back what the program wrote.
#include <cstdint>
#include <string>
#include <vector>

namespace naru::test {

/// The bytes of the file; empty when it cannot be read.
std::string ReadAll(const std::string& path);
/// The file's lines, without their line ends; empty when it cannot be read.
std::vector<std::string> ReadLines(const std::string& path);
/// Replaces the file's content with `bytes`.
void WriteAll(const std::string& path, const std::string& bytes);
std::vector<std::uint8_t> ReadBinaryFile(const std::string& path);
void WriteBinaryFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

/// Runs a shell command line; its exit status (-1 when it could not run).
int RunCommand(const std::string& command);

}  // namespace naru::test
