// Runs an external program from an argument vector (no shell, so nothing in an argument can
// change what runs). The program is named by its absolute path.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

struct ProcessOptions {
  // Where the child's standard output and error go; empty: /dev/null.
  std::filesystem::path stdoutFile;
  std::filesystem::path stderrFile;
  // When given, the child runs in a process group of its own, which is ended when this reads
  // true (SIGTERM, then SIGKILL after `grace`) and when the program ends by a termination
  // signal; the run then answers -1.
  const std::atomic<bool>* stop = nullptr;
  std::chrono::milliseconds grace{2000};
};

// Runs argv[0] with the arguments and waits for it. The exit code, or -1 when it could not be
// started (relative program path, missing or not executable, output file not writable), did
// not end normally or was stopped; the reason then goes to *error when given.
int runProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {},
               std::string* error = nullptr);

// Starts argv[0] without waiting; a background thread reaps it. False when it cannot start.
bool startProcess(const std::vector<std::string>& argv, std::string* error = nullptr);

}  // namespace platform
