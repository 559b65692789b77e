#include "shell/OutputTarget.h"

#include "shell/FileIdentity.h"

namespace fs = std::filesystem;

namespace {

OutputStat& statFunction() {
  static OutputStat stat;
  return stat;
}

int statOf(const fs::path& path, struct stat* st) {
  if (statFunction()) return statFunction()(path.c_str(), st);
  return ::stat(path.c_str(), st);
}

// /dev/stdout and /dev/fd/N lead through the kernel's descriptor links: what they name is an
// open file of this process, to be written through even where it is a plain file.
bool leadsThroughDescriptors(const fs::path& name) {
  for (const fs::path& hop : LinkHops(name)) {
    const std::string text = hop.string();
    if (text.rfind("/proc/", 0) == 0 && text.find("/fd/") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

void SetOutputStatForTesting(OutputStat stat) { statFunction() = std::move(stat); }

OutputTarget ExamineOutput(const fs::path& name) {
  OutputTarget target;
  if (name == "-") {
    target.kind = OutputTarget::Kind::Stream;
    target.path = name;
    return target;
  }
  struct stat st {};
  if (statOf(name, &st) != 0) {
    // Nothing there yet (or a dangling link): a new file where the name leads.
    target.path = ResolvedPath(name);
    return target;
  }
  if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || (S_ISREG(st.st_mode) && leadsThroughDescriptors(name))) {
    target.kind = OutputTarget::Kind::Stream;
    target.path = name;
  } else if (S_ISREG(st.st_mode)) {
    target.path = ResolvedPath(name);
  } else {
    target.kind = OutputTarget::Kind::Refused;
    target.path = name;
    target.problem = S_ISDIR(st.st_mode) ? "is a folder" : "is neither a file, a device nor a pipe";
  }
  return target;
}
