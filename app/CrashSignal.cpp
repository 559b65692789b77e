/*
 * Prepares for a fatal signal in advance and, when one comes, writes a text report and lets the
 * process end by that signal. InstallCrashHandler must run first: it fills the global paths and
 * saves the earlier handlers, and without a folder WriteCrashReport does nothing. onFatalSignal
 * records the signal and address, runs the earlier handler, then asks for the report. Text is
 * built in fixed buffers and written with plain system calls, because the heap may be locked or
 * damaged at that moment.
 */
#include "app/CrashSignal.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>

namespace {

// Filled at installation; the handler only reads them.
char g_folder[PATH_MAX];
char g_log[PATH_MAX];
volatile sig_atomic_t g_signal = 0;
void* volatile g_address = nullptr;
volatile sig_atomic_t g_written = 0;

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Entry i belongs to kSignals[i]; both loops rely on the same order.
struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];

constexpr std::size_t kLogTail = 64 * 1024;

// A small text built without allocation.
class Text {
 public:
  // Keeps one byte for the terminating zero; what does not fit is dropped.
  void add(const char* s) {
    while (*s && m_size + 1 < sizeof m_data) m_data[m_size++] = *s++;
    m_data[m_size] = '\0';
  }
  // Digits come out lowest first and are then turned round: 26 in base 16 gives "a", "1", so "1a".
  // The do loop runs once even for 0, which gives "0".
  void add(unsigned long long n, unsigned base = 10) {
    char digits[24];
    int i = 0;
    do {
      digits[i++] = "0123456789abcdef"[n % base];
      n /= base;
    } while (n && i < 24);
    char out[25];
    for (int k = 0; k < i; ++k) out[k] = digits[i - 1 - k];
    out[i] = '\0';
    add(out);
  }
  const char* c_str() const { return m_data; }
  std::size_t size() const { return m_size; }

 private:
  char m_data[PATH_MAX + 256] = {};
  std::size_t m_size = 0;
};

// write may take only part of the data, so the loop moves on by what was taken. An error other
// than EINTR ends it silently, as there is nobody to tell.
void writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void writeText(int fd, const Text& text) { writeAll(fd, text.c_str(), text.size()); }

const char* signalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "unknown";
  }
}

// The last kLogTail bytes of the log.
void copyLogTail(int out) {
  if (!g_log[0]) return;
  // O_NONBLOCK keeps the open from waiting should the name be a pipe; O_NOFOLLOW refuses a link.
  const int in = open(g_log, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (in < 0) return;
  const off_t end = lseek(in, 0, SEEK_END);
  if (end > 0) {
    // A log of 100000 bytes is read from 34464 on, a shorter one than kLogTail from its start.
    lseek(in, end > static_cast<off_t>(kLogTail) ? end - static_cast<off_t>(kLogTail) : 0,
          SEEK_SET);
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(in, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      writeAll(out, buffer, static_cast<std::size_t>(n));
    }
  }
  close(in);
}

void onFatalSignal(int sig, siginfo_t* info, void* context) {
  // Set before the earlier handler runs, so that a WriteCrashReport(0) made from there can name
  // the signal.
  g_signal = sig;
  g_address = info ? info->si_addr : nullptr;
  // The handler installed before ours (the toolkit's) reports through OnFatalException, which
  // writes the report; it normally ends the process itself.
  for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    if (kSignals[i] != sig) continue;
    const struct sigaction& previous = g_previous[i];
    // SA_SIGINFO tells which of the two handler fields is in use.
    if (previous.sa_flags & SA_SIGINFO) {
      if (previous.sa_sigaction) previous.sa_sigaction(sig, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
      previous.sa_handler(sig);
    }
  }
  // Returns at once when the earlier handler has already led to a report.
  WriteCrashReport(sig);
  // Ours was reset on entry (SA_RESETHAND) and the signal is not blocked (SA_NODEFER): this
  // ends the process with the signal, as without a handler.
  signal(sig, SIG_DFL);
  raise(sig);
  // Reached only if raise did not end the process; the code follows the shell's 128 + signal
  // custom.
  _exit(128 + sig);
}

}  // namespace

void InstallCrashHandler(const std::filesystem::path& folder, const std::filesystem::path& log) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  chmod(folder.c_str(), 0700);
  // At most size - 1 bytes are copied into zeroed arrays, so the last byte stays zero.
  std::strncpy(g_folder, folder.c_str(), sizeof g_folder - 1);
  std::strncpy(g_log, log.c_str(), sizeof g_log - 1);
  // The first call of backtrace loads the unwinder, which allocates: do it now.
  void* frames[4];
  backtrace(frames, 4);

  struct sigaction action {};
  action.sa_sigaction = onFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    struct sigaction current {};
    sigaction(kSignals[i], nullptr, &current);
    // On a second installation our own handler is skipped; saved as the previous one, it would
    // call itself.
    if (current.sa_sigaction == onFatalSignal && (current.sa_flags & SA_SIGINFO)) continue;
    g_previous[i] = current;
    sigaction(kSignals[i], &action, nullptr);
  }
}

void WriteCrashReport(int sig) {
  if (g_written || !g_folder[0]) return;
  // Set before any work, so a fault while writing does not start a second report.
  g_written = 1;
  if (sig == 0) sig = g_signal;
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  const long tid = syscall(SYS_gettid);

  Text name;
  name.add(g_folder);
  name.add("/");
  name.add(kCrashReportPrefix);
  name.add(static_cast<unsigned long long>(now.tv_sec));
  name.add("-");
  name.add(static_cast<unsigned long long>(getpid()));
  // Both names lie in one folder, so the rename moves no data. PendingCrashReports passes over the
  // ".part" name.
  Text part = name;
  part.add(".part");
  name.add(kCrashReportSuffix);

  // O_EXCL fails if the name is taken, and mode 0600 leaves the report to its owner.
  const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  Text head;
  head.add("signal ");
  head.add(static_cast<unsigned long long>(sig));
  head.add(" (");
  head.add(signalName(sig));
  head.add(")\naddress 0x");
  head.add(reinterpret_cast<unsigned long long>(g_address), 16);
  head.add("\ntime ");
  head.add(static_cast<unsigned long long>(now.tv_sec));
  // On Linux the main thread's id equals the process id.
  head.add(tid == getpid() ? "\nthread main\n" : "\nthread worker ");
  if (tid != getpid()) {
    head.add(static_cast<unsigned long long>(tid));
    head.add("\n");
  }
  head.add("\nback trace:\n");
  writeText(fd, head);
  void* frames[64];
  const int depth = backtrace(frames, 64);
  // Writes straight to the file, where backtrace_symbols would allocate its result.
  backtrace_symbols_fd(frames, depth, fd);
  const char logHead[] = "\nend of the log:\n";
  writeAll(fd, logHead, sizeof logHead - 1);
  copyLogTail(fd);
  // Flush, close, then rename: the final name appears only when the writing is over.
  fsync(fd);
  close(fd);
  rename(part.c_str(), name.c_str());
}
