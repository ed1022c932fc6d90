// Every program prints its name and the project's version with --version and exits 0, without a
// display, a sensor or any setting.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/support/ChildProcess.h"

namespace naru {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;

class Version : public ::testing::TestWithParam<const char*> {};

TEST_P(Version, PrintsNameAndVersionWithoutADisplay) {
  const std::string path = GetParam();
  const std::string name = std::filesystem::path(path).filename().string();
  // The window program must answer on a console too: no display of any kind in its environment.
  ChildProcess child(
      {"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", path, "--version"});
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.Wait(60s)) << name << " did not end";
  EXPECT_EQ(child.exitCode(), 0) << child.err;
  EXPECT_EQ(child.out, name + " " + NARU_EXPECTED_VERSION + "\n");
  EXPECT_EQ(child.err, "");
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, Version, ::testing::Values(NARU_PROGRAMS),
                         [](const ::testing::TestParamInfo<const char*>& run) {
                           std::string name = std::filesystem::path(run.param).filename().string();
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace naru
