#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/live_children.h"

extern char** environ;

namespace platform {
namespace {

void setError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// Spawns the child with its output redirected; 0 and the pid, or an errno value.
int spawn(const std::vector<std::string>& argv, const ProcessOptions& options, pid_t* pid,
          std::string* error) {
  if (argv.empty() || !std::filesystem::path(argv[0]).is_absolute()) {
    setError(error, "the program must be named by an absolute path");
    return EINVAL;
  }
  if (access(argv[0].c_str(), X_OK) != 0) {
    const int err = errno;
    setError(error, argv[0] + ": " + std::strerror(err));
    return err;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string out = options.stdoutFile.empty() ? "/dev/null" : options.stdoutFile.string();
  const std::string err = options.stderrFile.empty() ? "/dev/null" : options.stderrFile.string();
  const int outFlags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW;
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), outFlags, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), outFlags, 0600);
  // A child that may be stopped leads a group of its own, so that what it starts ends too.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (options.stop) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const int rc = posix_spawn(pid, argv[0].c_str(), &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) setError(error, argv[0] + ": " + std::strerror(rc));
  return rc;
}

int exitCode(int status, std::string* error) {
  if (WIFEXITED(status)) {
    // A child that could not open its output files exits with 127 from posix_spawn.
    return WEXITSTATUS(status);
  }
  setError(error, "the program was ended by a signal");
  return -1;
}

int waitFor(pid_t pid, std::string* error) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      setError(error, std::string("waitpid: ") + std::strerror(errno));
      return -1;
    }
  }
  return exitCode(status, error);
}

// Polls the child and the stop flag; a stop ends the child's group, first asking, then not.
// The child is looked at without reaping it, so that its group id cannot be taken by another
// process while it is still signalled.
int waitOrStop(pid_t pid, const ProcessOptions& options, std::string* error) {
  constexpr auto kPoll = std::chrono::milliseconds(20);
  registerLiveChild(pid);
  bool stopped = false;
  auto killAt = std::chrono::steady_clock::time_point::max();
  for (;;) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
      if (errno == EINTR) continue;
      break;  // reaped below, whatever the reason
    }
    if (info.si_pid == pid) break;
    if (!stopped && options.stop->load()) {
      stopped = true;
      ::kill(-pid, SIGTERM);
      killAt = std::chrono::steady_clock::now() + options.grace;
    } else if (std::chrono::steady_clock::now() >= killAt) {
      ::kill(-pid, SIGKILL);
      killAt = std::chrono::steady_clock::time_point::max();
    }
    std::this_thread::sleep_for(kPoll);
  }
  // What the child started may still run in its group.
  ::kill(-pid, SIGKILL);
  unregisterLiveChild(pid);
  std::string reason;
  const int code = waitFor(pid, &reason);
  if (stopped) {
    setError(error, "the program was stopped");
    return -1;
  }
  if (code < 0) setError(error, reason);
  return code;
}

}  // namespace

int runProcess(const std::vector<std::string>& argv, const ProcessOptions& options,
               std::string* error) {
  pid_t pid = 0;
  if (spawn(argv, options, &pid, error) != 0) return -1;
  return options.stop ? waitOrStop(pid, options, error) : waitFor(pid, error);
}

bool startProcess(const std::vector<std::string>& argv, std::string* error) {
  pid_t pid = 0;
  if (spawn(argv, ProcessOptions{}, &pid, error) != 0) return false;
  std::thread([pid] { waitFor(pid, nullptr); }).detach();
  return true;
}

}  // namespace platform
