// The program's own command line. Read before the toolkit starts, so that --help and --version
// answer without a display.
#pragma once

#include <string>
#include <vector>

struct CommandLine {
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Run;
  // The photos and folders to open, absolute, in the order given.
  std::vector<std::string> photos;
  // For Error: what was wrong, one line.
  std::string error;
};

// args holds the arguments after the program's name; relative paths are taken from cwd.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& cwd);
// The texts printed for --help and --version, each ending with a line end.
std::string CommandLineHelp();
std::string CommandLineVersion();
// The exit code of a command line refused before start.
constexpr int kCommandLineUsageError = 2;
