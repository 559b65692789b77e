// Runs an external program from an argument vector, without a shell: the program is named by
// an absolute path, its standard output goes to a descriptor the caller opened (a file, so
// large outputs need no pipe reader), its standard error is kept for the caller's message and
// standard input is empty. The child can be waited for or polled, so a window can stay alive.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

class ChildProcess {
 public:
  ChildProcess() = default;  // no child
  ~ChildProcess();           // kills and reaps a child still running
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0], which must be an absolute path, with argv. stdoutFd < 0 sends standard
  // output to /dev/null. Throws std::system_error when the program cannot be started (missing,
  // not executable) and std::invalid_argument for an empty vector or a relative path.
  static ChildProcess start(const std::vector<std::string>& argv, int stdoutFd);

  bool running() const { return pid_ > 0; }
  // True once the child has ended (it is reaped then); never blocks.
  bool tryWait();
  // Blocks until the child has ended.
  void wait();
  // Sends SIGKILL and reaps the child.
  void kill();

  // After the end: the exit status, or -1 when the child ended by a signal.
  int exitStatus() const { return exitStatus_; }
  // What the child wrote to standard error (the first 64 KiB).
  const std::string& errorOutput() const { return errorOutput_; }

 private:
  void finish(int status);
  void drainErrors();
  void closeErrors();

  pid_t pid_ = -1;
  int errFd_ = -1;
  int exitStatus_ = -1;
  std::string errorOutput_;
};

struct ProgramResult {
  int exitStatus = -1;      // -1: ended by a signal
  std::string errorOutput;  // standard error of the program
};

// start + wait in one call; throws as ChildProcess::start does.
ProgramResult runProgram(const std::vector<std::string>& argv, int stdoutFd);

}  // namespace platform
