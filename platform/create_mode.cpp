/*
 * Finds the umask in /proc/self/status and takes its bits off 0666: 0022 gives 0644, 0077 gives
 * 0600.
 */
#include "platform/create_mode.h"

#include <fstream>
#include <string>

namespace platform {

mode_t plainCreateMode() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) != 0) continue;
    try {
      return static_cast<mode_t>(0666 & ~std::stoul(line.substr(6), nullptr, 8));
    } catch (...) {
      // An unparsable value falls to the default below.
      break;
    }
  }
  return 0644;
}

}  // namespace platform
