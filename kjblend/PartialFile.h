// The output while it is written: an unnamed file in the target's folder, linked into place
// once it is complete, so that a killed run leaves nothing beside the user's file. Where the
// file system has no unnamed files (vfat, many network file systems), a named temporary file
// beside it stands in: "<target>.partial-<maker's mark>-XXXXXX", which the next blend into that
// folder removes once the process that made it has ended.
#pragma once

#include <filesystem>
#include <string>

namespace kjblend {

class PartialFile {
 public:
  // Removes what ended makers left in the target's folder first. Throws std::runtime_error
  // naming the target when no file can be made.
  explicit PartialFile(const std::string& target);
  ~PartialFile();
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  // The name to write through.
  const std::string& path() const { return path_; }
  // Synced, then renamed over the target; throws naming the target.
  void commit();

  // The named temporaries in folder that processes which have ended left: regular files of
  // this user, named as only a partial file is named, with a mark of this host. Links and
  // anything else stay. The number removed.
  static int RemoveLeftByEndedRuns(const std::filesystem::path& folder);

  // For tests: false makes every partial file a named one, as on a file system without
  // unnamed files.
  static void SetUnnamedFilesAllowed(bool allowed);

 private:
  void sync();
  void linkIntoPlace();

  std::string target_, path_;
  int fd_ = -1;
  bool named_ = false;
};

}  // namespace kjblend
