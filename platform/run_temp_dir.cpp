#include "platform/run_temp_dir.h"

#include <cerrno>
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

std::filesystem::path defaultBase() {
  const char* t = std::getenv("TMPDIR");
  if (t && *t) return t;
  return "/tmp";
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
  }
  return s.dir;
}

void clearRunTempDir() {
  const std::filesystem::path& dir = runTempDir();
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(dir, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::error_code ec2;
    std::filesystem::remove_all(it->path(), ec2);
  }
}

}  // namespace platform
