#include "platform/run_temp_dir.h"

#include "platform/maker_mark.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace platform {
namespace {

struct RunTemp {
  std::mutex mutex;
  std::filesystem::path base;
  std::filesystem::path dir;
  ~RunTemp() {
    if (!dir.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);  // remove_all does not follow links
    }
  }
};

RunTemp& state() {
  static RunTemp s;
  return s;
}

const char kPrefix[] = "velmora-";
// Names the process that made the folder, so that a later start can tell a dead run's folder
// from a live one's. The start time guards against a process number used again.
const char kOwnerFile[] = ".owner";

std::filesystem::path defaultBase() {
  const char* t = std::getenv("TMPDIR");
  if (t && *t) return t;
  return "/tmp";
}

void writeOwner(const std::filesystem::path& dir) {
  const long pid = static_cast<long>(getpid());
  std::ofstream out(dir / kOwnerFile);
  out << pid << " " << processStartTime(pid) << "\n";
}

// True only when the owner record is readable and names a process that is gone.
bool ownerIsDead(const std::filesystem::path& dir) {
  int fd = ::open((dir / kOwnerFile).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;  // being made right now, or not ours
  char buf[64] = {};
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return false;
  long pid = 0;
  unsigned long long started = 0;
  std::istringstream in(std::string(buf, static_cast<std::size_t>(n)));
  if (!(in >> pid >> started) || pid <= 0) return false;
  return processHasEnded(pid, started);
}

}  // namespace

void setRunTempBase(const std::filesystem::path& base) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().base = base;
}

const std::filesystem::path& runTempDir() {
  RunTemp& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.dir.empty()) {
    std::filesystem::path base = s.base.empty() ? defaultBase() : s.base;
    std::error_code ec;
    std::filesystem::create_directories(base, ec);
    std::string templ = (base / "velmora-XXXXXX").string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
      throw std::runtime_error("cannot create a private temporary folder in " + base.string() +
                               ": " + std::strerror(errno));
    s.dir = buf.data();
    writeOwner(s.dir);
  }
  return s.dir;
}

void clearRunTempDir() {
  const std::filesystem::path& dir = runTempDir();
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(dir, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (it->path().filename() == kOwnerFile) continue;
    std::error_code ec2;
    std::filesystem::remove_all(it->path(), ec2);
  }
}

void removeRunTempDir() {
  RunTemp& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.dir.empty()) return;
  std::error_code ec;
  // Threads still working may add files while it goes; a few passes catch them.
  for (int pass = 0; pass < 3 && std::filesystem::exists(std::filesystem::symlink_status(s.dir, ec)); ++pass)
    std::filesystem::remove_all(s.dir, ec);
  s.dir.clear();
}

int sweepDeadRunTempDirs() {
  std::filesystem::path base;
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    base = state().base.empty() ? defaultBase() : state().base;
  }
  return sweepDeadRunTempDirs(base);
}

int sweepDeadRunTempDirs(const std::filesystem::path& base) {
  int removed = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(base, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::filesystem::path dir = it->path();
    if (dir.filename().string().rfind(kPrefix, 0) != 0) continue;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
      continue;
    if (!ownerIsDead(dir)) continue;
    std::error_code rmEc;
    std::filesystem::remove_all(dir, rmEc);  // removes links, never follows them
    if (!rmEc) ++removed;
  }
  return removed;
}

}  // namespace platform
