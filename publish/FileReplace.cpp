/*
 * Lets a caller's function fill a temporary file beside the target, then renames it into place if
 * every step succeeded. ReplaceFileVia owns the temporary file and removes it on failure; the text
 * and copy variants only supply the function that fills it.
 */
#include "publish/FileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Read without changing it: umask() itself would race with other threads creating files.
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The value is octal: 0022 turns 0666 into 0644 in ReplaceFileVia.
    if (line.rfind("Umask:", 0) == 0) {
      try {
        return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
      } catch (...) {
        break;
      }
    }
  }
  return 022;
}

}  // namespace

bool ReplaceFileVia(const fs::path& target, const std::function<bool(const fs::path&)>& write) {
  if (target.filename().empty()) return false;
  fs::path dir = target.parent_path();
  // A bare file name has no parent. The temporary must sit in the target's own folder, as rename
  // cannot cross file systems.
  if (dir.empty()) dir = ".";
  // The temporary keeps the target's extension, so writers that go by it pick the same format.
  std::string templ = (dir / ("." + target.stem().string() + ".XXXXXX")).string();
  const std::string ext = target.extension().string();
  templ += ext;
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back('\0');
  // Overwrites the XXXXXX in name and needs the suffix length, 4 for ".jpg".
  const int fd = mkstemps(name.data(), static_cast<int>(ext.size()));
  if (fd < 0) return false;
  // mkstemps creates the file readable by its owner alone.
  const bool modeSet = ::fchmod(fd, 0666 & ~currentUmask()) == 0;
  ::close(fd);
  const fs::path temp(name.data());
  bool ok = modeSet;
  try {
    ok = ok && write(temp);
  } catch (...) {
    ok = false;
  }
  std::error_code ec;
  // A writer that reports success but leaves no regular file at temp counts as failed.
  ok = ok && fs::is_regular_file(temp, ec) && std::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) fs::remove(temp, ec);
  return ok;
}

bool ReplaceFileWithText(const fs::path& target, const std::string& text) {
  return ReplaceFileVia(target, [&](const fs::path& temp) {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the buffered bytes, so a full disk shows in the state returned next.
    out.close();
    return static_cast<bool>(out);
  });
}

bool ReplaceFileWithCopy(const fs::path& target, const fs::path& source) {
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) return false;
  return ReplaceFileVia(target, [&](const fs::path& temp) {
    std::ifstream in(source, std::ios::binary);
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!in || !out) return false;
    // Inserting an empty buffer would set failbit on out and make copying an empty source fail.
    if (in.peek() != std::char_traits<char>::eof()) out << in.rdbuf();
    out.close();
    return !in.bad() && static_cast<bool>(out);
  });
}
