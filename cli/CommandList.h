// The commands of naructl, in the order --help lists them. Adding a command: one line here and
// its file in CMakeLists.txt. The file defines `const Command kXxxCommand`.
// NOLINT: included several times on purpose, with different definitions of NARU_CLI_COMMAND.
NARU_CLI_COMMAND(kScanCommand)
NARU_CLI_COMMAND(kInfoCommand)
NARU_CLI_COMMAND(kLiveCommand)
NARU_CLI_COMMAND(kReadConfigCommand)
NARU_CLI_COMMAND(kGetCommand)
NARU_CLI_COMMAND(kSetCommand)
NARU_CLI_COMMAND(kTableCommand)
NARU_CLI_COMMAND(kHistoryCommand)
NARU_CLI_COMMAND(kReportCommand)
NARU_CLI_COMMAND(kFirmwareCommand)
NARU_CLI_COMMAND(kWriteConfigCommand)
NARU_CLI_COMMAND(kPasswordCommand)
NARU_CLI_COMMAND(kCalibrateCommand)
NARU_CLI_COMMAND(kDefaultsCommand)
NARU_CLI_COMMAND(kFactoryResetCommand)
NARU_CLI_COMMAND(kLogCommand)
