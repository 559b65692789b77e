#include "platform/orderly_exit.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <thread>

#include "platform/live_children.h"
#include "platform/run_temp_dir.h"

namespace platform {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_pipe[2] = {-1, -1};
std::atomic<int> g_interruptStatus{-1};
std::atomic<bool> g_ending{false};

void endBySignal(int sig) {
  const int status = sig == SIGINT ? g_interruptStatus.load() : -1;
  if (status >= 0) _exit(status);
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

// The clean-up is not safe inside a handler; the handler only wakes the watcher, then waits
// for it to end the process. Should the watcher hang (a lock held by the interrupted thread),
// the handler ends the process itself after a while.
extern "C" void onTerminationSignal(int sig) {
  if (!g_ending.exchange(true)) {
    const unsigned char byte = static_cast<unsigned char>(sig);
    ssize_t n;
    do n = ::write(g_pipe[1], &byte, 1);
    while (n < 0 && errno == EINTR);
  }
  for (int i = 0; i < 100; ++i) {
    struct timespec pause = {0, 50 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  const int status = sig == SIGINT ? g_interruptStatus.load() : -1;
  _exit(status >= 0 ? status : 128 + sig);
}

void watch() {
  unsigned char byte = 0;
  ssize_t n;
  do n = ::read(g_pipe[0], &byte, 1);
  while (n < 0 && errno == EINTR);
  if (n != 1) return;
  // A converter that writes into the folder would outlive the program.
  endLiveChildren(300);
  removeRunTempDir();
  endBySignal(byte);
}

}  // namespace

void installOrderlyExit() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (::pipe2(g_pipe, O_CLOEXEC) != 0) return;
    // The watcher must never take the signals itself: it blocks them before it starts.
    sigset_t set, previous;
    sigemptyset(&set);
    for (int sig : kSignals) sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &previous);
    std::thread(watch).detach();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals) sigaddset(&action.sa_mask, sig);
    for (int sig : kSignals) sigaction(sig, &action, nullptr);
  });
}

void setInterruptExitStatus(int status) {
  g_interruptStatus = status;
  installOrderlyExit();
}

}  // namespace platform
