#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>

extern char** environ;

namespace platform {
namespace {

constexpr std::size_t kMaxErrorOutput = 64 * 1024;
// waitpid failed (the child was reaped elsewhere): no status, never a success.
constexpr int kUnknownStatus = -1;

struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

}  // namespace

ChildProcess::~ChildProcess() {
  if (running()) kill();
  closeErrors();
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      errFd_(std::exchange(other.errFd_, -1)),
      exitStatus_(other.exitStatus_),
      errorOutput_(std::move(other.errorOutput_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    if (running()) kill();
    closeErrors();
    pid_ = std::exchange(other.pid_, -1);
    errFd_ = std::exchange(other.errFd_, -1);
    exitStatus_ = other.exitStatus_;
    errorOutput_ = std::move(other.errorOutput_);
  }
  return *this;
}

ChildProcess ChildProcess::start(const std::vector<std::string>& argv, int stdoutFd) {
  if (argv.empty() || argv[0].empty() || argv[0][0] != '/')
    throw std::invalid_argument("a program is run by its absolute path");
  // exec failures surface as posix_spawn's result only for some errors; check first so that a
  // missing program is reported as such and not as a child exiting with 127.
  if (::access(argv[0].c_str(), X_OK) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot run " + argv[0]);

  int errPipe[2];
  if (::pipe2(errPipe, O_CLOEXEC) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot make a pipe");

  SpawnActions fa;
  posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
  if (stdoutFd >= 0)
    posix_spawn_file_actions_adddup2(&fa.actions, stdoutFd, 1);
  else
    posix_spawn_file_actions_addopen(&fa.actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&fa.actions, errPipe[1], 2);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  ChildProcess child;
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0].c_str(), &fa.actions, nullptr, args.data(), environ);
  ::close(errPipe[1]);
  if (rc != 0) {
    ::close(errPipe[0]);
    throw std::system_error(rc, std::generic_category(), "cannot run " + argv[0]);
  }
  child.pid_ = pid;
  child.errFd_ = errPipe[0];
  // Non-blocking so that polling never waits on a child that keeps its standard error open.
  ::fcntl(child.errFd_, F_SETFL, ::fcntl(child.errFd_, F_GETFL) | O_NONBLOCK);
  return child;
}

void ChildProcess::drainErrors() {
  if (errFd_ < 0) return;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(errFd_, buf, sizeof buf);
    if (n > 0) {
      std::size_t room = kMaxErrorOutput - std::min(kMaxErrorOutput, errorOutput_.size());
      errorOutput_.append(buf, std::min(room, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) closeErrors();  // every writer has gone
    return;                     // EAGAIN: nothing more for now
  }
}

void ChildProcess::closeErrors() {
  if (errFd_ >= 0) ::close(errFd_);
  errFd_ = -1;
}

void ChildProcess::finish(int status) {
  pid_ = -1;
  exitStatus_ = status != kUnknownStatus && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // The child has ended; what it wrote is all in the pipe unless a grandchild holds it open.
  drainErrors();
  closeErrors();
}

bool ChildProcess::tryWait() {
  if (!running()) return true;
  drainErrors();  // keeps a chatty child from blocking on a full pipe
  int status = 0;
  pid_t r;
  do r = ::waitpid(pid_, &status, WNOHANG);
  while (r < 0 && errno == EINTR);
  if (r == 0) return false;
  finish(r == pid_ ? status : kUnknownStatus);
  return true;
}

void ChildProcess::wait() {
  while (running()) {
    if (errFd_ >= 0) {
      // Block on the pipe rather than spin: it ends when the child does.
      char buf[4096];
      ssize_t n;
      ::fcntl(errFd_, F_SETFL, ::fcntl(errFd_, F_GETFL) & ~O_NONBLOCK);
      while ((n = ::read(errFd_, buf, sizeof buf)) != 0) {
        if (n < 0) {
          if (errno == EINTR) continue;
          break;
        }
        std::size_t room = kMaxErrorOutput - std::min(kMaxErrorOutput, errorOutput_.size());
        errorOutput_.append(buf, std::min(room, static_cast<std::size_t>(n)));
      }
      closeErrors();
    }
    int status = 0;
    pid_t r;
    do r = ::waitpid(pid_, &status, 0);
    while (r < 0 && errno == EINTR);
    finish(r == pid_ ? status : kUnknownStatus);
  }
}

void ChildProcess::kill() {
  if (!running()) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  finish(status);
}

ProgramResult runProgram(const std::vector<std::string>& argv, int stdoutFd) {
  ChildProcess child = ChildProcess::start(argv, stdoutFd);
  child.wait();
  return {child.exitStatus(), child.errorOutput()};
}

}  // namespace platform
