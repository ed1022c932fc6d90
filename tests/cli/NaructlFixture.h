#pragma once
// The fixture of the tests that run naructl as a script would: simulated sensors on
// pseudo-terminals published in a port folder of the test's own, and the tool as a child process.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "link/Records.h"
#include "sim/SimSensor.h"
#include "tests/cli/FlatJson.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace naru::test {

struct ToolRun {
  bool ended = false;
  int exitCode = -1;
  std::vector<std::string> out;
  std::vector<std::string> err;
};

class Naructl : public ::testing::Test {
 protected:
  void StartSensor(int port, std::uint32_t baud, const std::function<void(RecordData&)>& edit = {}) {
    sim::SimOptions options;
    options.portDir = dir_.path();
    options.portNumber = port;
    options.baudRate = baud;
    sensors_.push_back(std::make_unique<sim::SimSensor>(options));
    if (edit) sensors_.back()->EditRecords(edit);
    std::string error;
    ASSERT_TRUE(sensors_.back()->Start(&error)) << error;
  }
  sim::SimSensor& sensor() { return *sensors_.front(); }

  static std::vector<std::string> Command(std::vector<std::string> args) {
    args.insert(args.begin(), NARUCTL_PATH);
    return args;
  }

  /// Runs naructl to its end (generous deadline: a hang is a failure, not a wait).
  /// `env` adds "NAME=value" entries to the tool's environment.
  ToolRun RunTool(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) const {
    // A home and data folder of the test's own: no remembered password, and a job log that is
    // the test's.
    std::vector<std::string> fullEnv = {"HOME=" + dir_.path(), "XDG_DATA_HOME=" + dir_.path()};
    fullEnv.insert(fullEnv.end(), env.begin(), env.end());
    ChildProcess child(Command(args), fullEnv);
    ToolRun run;
    if (!child.started()) return run;
    run.ended = child.Wait(std::chrono::seconds(60));
    run.exitCode = child.exitCode();
    run.out = ChildProcess::Lines(child.out);
    run.err = ChildProcess::Lines(child.err);
    return run;
  }

  /// The single JSON object a command printed.
  static FlatObject OnlyObject(const ToolRun& run) {
    EXPECT_EQ(run.out.size(), 1u);
    if (run.out.empty()) return {};
    auto object = ParseFlatObject(run.out.front());
    EXPECT_TRUE(object.has_value()) << run.out.front();
    return object.value_or(FlatObject{});
  }

  /// One line on standard error; on standard output nothing, or (a write's account) one line
  /// that starts with `outStart`.
  static void ExpectOneLineError(const ToolRun& run, int exitCode, std::string_view outStart = {}) {
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, exitCode);
    if (outStart.empty()) {
      EXPECT_TRUE(run.out.empty()) << run.out.front();
    } else {
      EXPECT_EQ(run.out.size(), 1u);
      if (!run.out.empty()) {
        EXPECT_TRUE(run.out.front().starts_with(outStart)) << run.out.front();
      }
    }
    ASSERT_EQ(run.err.size(), 1u);
    EXPECT_TRUE(run.err.front().starts_with("naructl: ")) << run.err.front();
  }

  TempDir dir_;
  PortDirScope portDir_{dir_.path()};
  std::vector<std::unique_ptr<sim::SimSensor>> sensors_;
};

}  // namespace naru::test
