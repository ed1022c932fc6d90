// Where the pass phrase and the check line come from, and the message when they are missing.
#include <gtest/gtest.h>

#include <cstdlib>

#include "firmware/core/FirmwareSettings.h"
#include "tests/support/Environment.h"
#include "tests/support/FirmwareTestSupport.h"

namespace naru {
namespace {

// Both constants are 64 upper-case characters, the form the loader accepts as a check line; the
// error cases below fail on 64 lower-case letters and on the four-character "ABCD".
const std::string kCheck(64, 'A');
const std::string kOtherCheck(64, 'B');

class FirmwareSettingsTest : public ::testing::Test {
 protected:
  // Each test starts with both NARU_FW_ variables unset, so values from the shell that runs the
  // tests cannot reach the loader.
  void SetUp() override {
    test::UnsetEnv("NARU_FW_PASSPHRASE");
    test::UnsetEnv("NARU_FW_CHECKLINE");
  }
  // TearDown reuses SetUp, so variables that one test sets never reach the next test.
  void TearDown() override { SetUp(); }
  test::TempDir dir_;
  // Both paths lie in the fixture's own temporary directory; a test that never writes system_ uses
  // it as a missing file.
  std::string user_ = dir_.File("user.conf"), system_ = dir_.File("system.conf");
};

// Sources are listed user first: the pass phrase set in both files comes from user_, while the
// check line, set only in system_, still comes from system_.
TEST_F(FirmwareSettingsTest, UserFileOverridesSystemFileKeyByKey) {
  test::WriteAll(user_, "# mine\r\nFirmwarePassPhrase = user pass phrase with  blanks \r\n");
  test::WriteAll(system_, "FirmwarePassPhrase=system\nExpectedCheckLine = " + kCheck + "\n");
  std::string error;
  const auto settings = LoadFirmwareSettings({false, {user_, system_}}, &error);
  ASSERT_TRUE(settings) << error;
  // The expected text shows that the blank after '=' and the '\r' are dropped, while the inner
  // double blank and the trailing blank stay.
  EXPECT_EQ(settings->passPhrase, "user pass phrase with  blanks ");  // the value is kept as written
  EXPECT_EQ(settings->expectedCheckLine, kCheck);
}

TEST_F(FirmwareSettingsTest, EnvironmentOverridesFiles) {
  test::WriteAll(user_, "FirmwarePassPhrase=file\nExpectedCheckLine=" + kCheck + "\n");
  test::SetEnv("NARU_FW_PASSPHRASE", "from the environment");
  test::SetEnv("NARU_FW_CHECKLINE", kOtherCheck.c_str());
  // With the first member true, NARU_FW_PASSPHRASE and NARU_FW_CHECKLINE win over the file; the
  // next check passes false and gets the file's value.
  const auto settings = LoadFirmwareSettings({true, {user_}});
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->passPhrase, "from the environment");
  EXPECT_EQ(settings->expectedCheckLine, kOtherCheck);
  // The environment is not read when the caller says so.
  EXPECT_EQ(LoadFirmwareSettings({false, {user_}})->passPhrase, "file");
}

TEST_F(FirmwareSettingsTest, MissingOrMalformedSettingsGiveAClearError) {
  const struct {
    const char* name;
    std::string userText;
    const char* expectedStart;
  } cases[] = {
      {"no files at all", "", "No firmware pass phrase is configured"},
      {"empty pass phrase", "FirmwarePassPhrase=\nExpectedCheckLine=" + kCheck,
       "No firmware pass phrase is configured"},
      {"no check line", "FirmwarePassPhrase=x", "No expected check line is configured"},
      {"lower-case check line", "FirmwarePassPhrase=x\nExpectedCheckLine=" + std::string(64, 'a'),
       "The configured ExpectedCheckLine is not"},
      {"short check line", "FirmwarePassPhrase=x\nExpectedCheckLine=ABCD", "The configured ExpectedCheckLine is not"},
  };
  for (const auto& c : cases) {
    test::WriteAll(user_, c.userText);
    std::string error;
    EXPECT_FALSE(LoadFirmwareSettings({false, {user_, system_}}, &error)) << c.name;
    // rfind with position 0 returns 0 only when the error begins with expectedStart, so this is a
    // prefix check.
    EXPECT_EQ(error.rfind(c.expectedStart, 0), 0u) << c.name << ": " << error;
  }
  // An empty user file must give an error that contains the user file's path.
  std::string error;
  test::WriteAll(user_, "");
  EXPECT_FALSE(LoadFirmwareSettings({false, {user_, system_}}, &error));
  EXPECT_NE(error.find(user_), std::string::npos) << "the message names where to put it: " << error;
}

#ifdef _WIN32
TEST_F(FirmwareSettingsTest, DefaultSourcesAreTheUsersThenTheMachinesApplicationDataFolder) {
  test::SetEnv("APPDATA", "C:\\Users\\tech\\AppData\\Roaming");
  test::SetEnv("PROGRAMDATA", "C:\\ProgramData");
  const auto sources = DefaultFirmwareSettingsSources();
  ASSERT_EQ(sources.files.size(), 2u);
  EXPECT_EQ(sources.files[0], "C:\\Users\\tech\\AppData\\Roaming\\naru\\firmware.conf");
  EXPECT_EQ(sources.files[1], "C:\\ProgramData\\naru\\firmware.conf");
}
#else
// The per-user file comes first and the system file second, as the key-by-key test relies on.
TEST_F(FirmwareSettingsTest, DefaultSourcesFollowXdgConfigHome) {
  test::SetEnv("XDG_CONFIG_HOME", "/some/where");
  const auto sources = DefaultFirmwareSettingsSources();
  ASSERT_EQ(sources.files.size(), 2u);
  EXPECT_EQ(sources.files[0], "/some/where/naru/firmware.conf");
  EXPECT_EQ(sources.files[1], "/etc/naru/firmware.conf");
  // Unset here because TearDown clears only the two NARU_FW_ variables.
  test::UnsetEnv("XDG_CONFIG_HOME");
}
#endif

}  // namespace
}  // namespace naru
