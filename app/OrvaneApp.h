#pragma once
// The application object: checks for a display, sets up the platform pieces and runs the main
// window until it closes.

namespace naru::app {

class COrvaneApp {
 public:
  /// Runs the program; returns its exit status.
  int Run(int argc, char** argv);
};

/// True when the command line asks for the version only.
[[nodiscard]] bool AskedForVersion(int argc, char** argv);
/// The text printed when there is none.
[[nodiscard]] const char* NoDisplayHelp();

}  // namespace naru::app
