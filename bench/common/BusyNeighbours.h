// Processes that keep processors busy while they live, one spinning process per processor:
// a loaded machine beside a benchmark. They are started afresh rather than forked: a fork
// would share the benchmark's memory copy-on-write and slow its next run down for reasons
// no neighbour of a real user has. Each ends with the benchmark, even when it crashes: it
// looks for its parent now and then.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

class BusyNeighbours {
 public:
  explicit BusyNeighbours(int count = 1) : wanted_(count) {
    static const char* const kSpin =
        "p=$PPID; while kill -0 $p 2>/dev/null; do i=0; while [ $i -lt 200000 ]; do i=$((i+1)); done; done";
    for (int i = 0; i < count; ++i) {
      char* const argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(kSpin),
                            nullptr};
      pid_t pid = 0;
      if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) == 0) pids_.push_back(pid);
    }
  }
  ~BusyNeighbours() {
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }
  BusyNeighbours(const BusyNeighbours&) = delete;
  BusyNeighbours& operator=(const BusyNeighbours&) = delete;

  bool running() const { return static_cast<int>(pids_.size()) == wanted_; }

 private:
  int wanted_;
  std::vector<pid_t> pids_;
};
