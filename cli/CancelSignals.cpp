/*
 * Turns a signal into a flag that the job polls, with a hard end behind it. A detached watcher
 * takes the first signal and sets the flag, then sleeps out the grace time while another thread
 * waits for a second signal.
 */
#include "cli/CancelSignals.h"

#include "platform/run_temp_dir.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace cancel_signals {
namespace {

std::atomic<int> g_received{0};

sigset_t Signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
  return set;
}

void Say(const char* text) {
  const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

// _exit runs no destructors or exit handlers, so the folder has to be removed first.
[[noreturn]] void EndNow(int exitStatus) {
  platform::removeRunTempDir();
  _exit(exitStatus);
}

}  // namespace

void Install(int exitStatus, int graceSeconds) {
  const sigset_t set = Signals();
  // Threads inherit this mask, so one started earlier could still be killed by a signal that
  // sigwait should take.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set, exitStatus, graceSeconds] {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) return;
    g_received = sig;
    Say("velmora-stitch: notice: cancelling\n");
    // The second signal, or the end of the grace time, whichever comes first.
    std::thread([set, exitStatus] {
      int again = 0;
      if (sigwait(&set, &again) == 0) EndNow(exitStatus);
    }).detach();
    std::this_thread::sleep_for(std::chrono::seconds(graceSeconds));
    Say("velmora-stitch: error: the job did not stop in time\n");
    EndNow(exitStatus);
  }).detach();
}

int Received() { return g_received.load(); }

}  // namespace cancel_signals
