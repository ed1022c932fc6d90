/*
 * Exercises the command-line layer without running any command. It covers number parsing, the
 * splitting of argument lists into shared options, command options and positional arguments, and
 * the port options `--port`, `--ports` and `--all-ports`. It also checks how several per-sensor
 * exit codes fold into one, and that the command table can be looked up by name. Each test drives
 * the parsing functions through tables of inputs, checking both the accepted result and the
 * refusal text.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/PortRunner.h"

namespace naru::cli {
namespace {

// Only plain decimal digits within the inclusive bounds 0..1000 pass; signs, surrounding spaces,
// trailing junk, hex and values past the range or past `long long` all fail.
TEST(ParseNumber, AcceptsOnlyWholeDecimalNumbersInRange) {
  const struct {
    const char* text;
    bool ok;
    long long value;
  } cases[] = {
      {"0", true, 0},   {"42", true, 42},   {"1000", true, 1000}, {"", false, 0},
      {"-1", false, 0}, {"+5", false, 0},   {" 5", false, 0},     {"5 ", false, 0},
      {"5x", false, 0}, {"0x10", false, 0}, {"1001", false, 0},   {"99999999999999999999", false, 0},
  };
  for (const auto& c : cases) {
    // A sentinel that no case produces, so any write to `value` on a failed parse shows up.
    long long value = -7;
    EXPECT_EQ(ParseNumber(c.text, 0, 1000, value), c.ok) << "'" << c.text << "'";
    if (c.ok) EXPECT_EQ(value, c.value) << c.text;
    else EXPECT_EQ(value, -7) << "value changed on failure for '" << c.text << "'";
  }
}

// Turns a brace list into a vector so argument lists can be written inline in the calls and tables
// below.
std::vector<std::string_view> Args(std::initializer_list<std::string_view> list) { return list; }

TEST(ParseCommandArgs, SplitsSharedOptionsCommandOptionsAndArguments) {
  // Mixes the `--name=value` and `--name value` spellings to show both are read the same way.
  const auto args = Args({"--count=3", "--json", "--interval-ms", "50", "--timeout-ms", "900"});
  CommandArgs parsed;
  std::string error;
  ASSERT_EQ(ParseCommandArgs(kLiveCommand, args, parsed, error), ParseResult::Ok) << error;
  EXPECT_TRUE(parsed.json);
  // `--timeout-ms` and `--json` are shared options that land in their own fields, so
  // `--timeout-ms` is absent from `options`, which holds only the command's own options as raw
  // text.
  EXPECT_EQ(parsed.timeoutMs, 900);
  EXPECT_EQ(parsed.options.at("--count"), "3");
  EXPECT_EQ(parsed.options.at("--interval-ms"), "50");
  EXPECT_EQ(parsed.options.count("--timeout-ms"), 0u);

  CommandArgs file;
  // After `--`, a word starting with a dash is taken as a positional argument, not an option.
  const auto fileArgs = Args({"--", "-odd name.kcfg"});
  ASSERT_EQ(ParseCommandArgs(kReadConfigCommand, fileArgs, file, error), ParseResult::Ok) << error;
  ASSERT_EQ(file.positional.size(), 1u);
  EXPECT_EQ(file.positional[0], "-odd name.kcfg");
}

TEST(ParseCommandArgs, RejectsWhatTheCommandDoesNotTake) {
  const struct {
    const Command* command;
    std::vector<std::string_view> args;
  } cases[] = {
      {&kScanCommand, {"--count", "3"}},          // another command's option
      {&kScanCommand, {"extra"}},                 // an argument scan does not take
      {&kReadConfigCommand, {}},                  // the file is missing
      {&kReadConfigCommand, {"a", "b"}},          // two files
      {&kLiveCommand, {"--interval-ms"}},         // an option without its value
      {&kInfoCommand, {"--timeout-ms", "soon"}},  // a value that is not a number
      {&kInfoCommand, {"--jsn"}},                 // a misspelt option
  };
  for (const auto& c : cases) {
    CommandArgs parsed;
    std::string error;
    // Every refusal must also leave a non-empty message in `error`.
    EXPECT_EQ(ParseCommandArgs(*c.command, c.args, parsed, error), ParseResult::Error) << c.command->name;
    EXPECT_FALSE(error.empty());
  }
}

TEST(ParseCommandArgs, TakesThePortsToServeSideBySide) {
  CommandArgs listed;
  std::string error;
  ASSERT_EQ(ParseCommandArgs(kInfoCommand, Args({"--ports", "COM5,COM1-COM2", "--json"}), listed, error),
            ParseResult::Ok)
      << error;
  // Names and ranges are expanded and merged into ascending order: COM5 plus COM1-COM2 gives 1, 2,
  // 5.
  EXPECT_EQ(listed.ports, (std::vector<int>{1, 2, 5}));
  EXPECT_FALSE(listed.allPorts);
  EXPECT_TRUE(listed.ManyPorts());
  EXPECT_TRUE(listed.options.empty());  // a shared option, not the command's own

  CommandArgs all;
  ASSERT_EQ(ParseCommandArgs(kScanCommand, Args({"--all-ports"}), all, error), ParseResult::Ok) << error;
  EXPECT_TRUE(all.allPorts);
  EXPECT_TRUE(all.ManyPorts());

  CommandArgs one;
  // With no port option at all, `ManyPorts` is false, so the command works on a single sensor.
  ASSERT_EQ(ParseCommandArgs(kScanCommand, Args({}), one, error), ParseResult::Ok) << error;
  EXPECT_FALSE(one.ManyPorts());

  // Each list must be refused: both port options together, a descending range, a port past COM255,
  // `--ports` without its value, and a value on the `--all-ports` switch.
  const std::vector<std::string_view> wrong[] = {
      {"--ports", "COM1", "--all-ports"},  // one or the other
      {"--ports", "COM9-COM3"},            // a list that is no list
      {"--ports=COM300"},
      {"--ports"},          // without its value
      {"--all-ports=yes"},  // a switch takes no value
  };
  for (const auto& args : wrong) {
    CommandArgs parsed;
    std::string why;
    EXPECT_EQ(ParseCommandArgs(kInfoCommand, args, parsed, why), ParseResult::Error) << args.front();
    EXPECT_FALSE(why.empty());
  }
}

// Port names are matched in any letter case. Commands that are refused a port option (live with
// `--ports` or `--all-ports`, log with any sensor option) must say why in the error text.
TEST(ParseCommandArgs, OnePortInAnyCaseAndOnlyThePortOptionsACommandTakes) {
  const struct {
    const Command* command;
    std::vector<std::string_view> args;
    int port;  ///< --port's number when taken
    std::vector<int> ports;
    const char* refusal;  ///< in the error when refused; null when taken
  } cases[] = {
      {&kSetCommand, {"filterTime=1", "--port", "com5"}, 5, {}, nullptr},
      {&kInfoCommand, {"--port=Com12"}, 12, {}, nullptr},
      {&kInfoCommand, {"--ports", "com1-Com3,cOM7"}, 0, {1, 2, 3, 7}, nullptr},
      {&kLiveCommand, {"--port", "COM2"}, 2, {}, nullptr},
      {&kInfoCommand, {"--port", "COM1-COM3"}, 0, {}, "--ports takes a list"},
      {&kInfoCommand, {"--port", "/dev/ttyS0"}, 0, {}, "--port wants a port name COM1..COM255, not '/dev/ttyS0'"},
      {&kInfoCommand, {"--ports", "ttyS0"}, 0, {}, "'ttyS0'"},  // the user's own text in the message
      {&kInfoCommand, {"--port", "COM1", "--ports", "COM2"}, 0, {}, "not several"},
      {&kLiveCommand, {"--ports", "COM1"}, 0, {}, "works with one sensor at a time"},
      {&kLiveCommand, {"--all-ports"}, 0, {}, "works with one sensor at a time"},
      {&kLogCommand, {"--port", "COM1"}, 0, {}, "talks to no sensor"},
      {&kLogCommand, {"--timeout-ms", "5"}, 0, {}, "talks to no sensor"},
      {&kSetCommand, {"filterTime=1", "--yes"}, 0, {}, "unknown option '--yes'"},  // set asks nothing
      {&kDefaultsCommand, {"--yes", "--first"}, 0, {}, nullptr},
  };
  for (const auto& c : cases) {
    // Several cases share a command, so the trace names the last argument too.
    SCOPED_TRACE(std::string(c.command->name) + " " + std::string(c.args.back()));
    CommandArgs parsed;
    std::string error;
    const ParseResult result = ParseCommandArgs(*c.command, c.args, parsed, error);
    if (c.refusal == nullptr) {
      ASSERT_EQ(result, ParseResult::Ok) << error;
      EXPECT_EQ(parsed.port, c.port);
      EXPECT_EQ(parsed.ports, c.ports);
      // A taken `--port` is stored in `port` and never left in the command's own options.
      EXPECT_FALSE(parsed.options.contains("--port"));
    } else {
      EXPECT_EQ(result, ParseResult::Error);
      EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
    }
  }
}

// An interrupt decides the result whatever the codes are. Otherwise, going by the cases, raw code
// 5 outranks 4, 4 outranks 3 and 3 outranks 1. For example, {1, 3, 0} gives kExitNoSensor. An
// empty list that was not interrupted counts as no sensor found.
TEST(CombinedExitCode, AnInterruptFirstThenTheMostSpecificProblem) {
  const struct {
    std::vector<int> codes;
    bool interrupted;
    int expected;
  } cases[] = {
      {{0, 0, 0}, false, kExitOk},       {{0, 1, 0}, false, kExitFailure},  {{1, 3, 0}, false, kExitNoSensor},
      {{3, 4, 1}, false, kExitMismatch}, {{4, 5, 0}, false, kExitPassword}, {{0, 5, 130}, true, kExitInterrupted},
      {{}, true, kExitInterrupted},  // stopped before any sensor answered
      {{}, false, kExitNoSensor},    // --all-ports and no sensor at all
  };
  for (const auto& c : cases)
    EXPECT_EQ(CombinedExitCode(c.codes, c.interrupted), c.expected) << ::testing::PrintToString(c.codes);
}

// Each registered command must be found again by its own name, have a run function, and have a
// usage text that starts with that name.
TEST(Commands, EveryCommandIsFoundByItsName) {
  ASSERT_FALSE(AllCommands().empty());
  for (const Command* command : AllCommands()) {
    EXPECT_EQ(FindCommand(command->name), command);
    EXPECT_NE(command->run, nullptr);
    EXPECT_TRUE(command->usage.starts_with(command->name)) << command->usage;
  }
  EXPECT_EQ(FindCommand("nonsense"), nullptr);
}

}  // namespace
}  // namespace naru::cli
