// Replaces a file's whole content so that a reader sees either the old or the new bytes, never
// a half-written file: the bytes go to a fresh temporary file beside it, which is synced and
// renamed over the target once complete. A link at the name is followed: its target is
// replaced, the temporary made in the target's folder. A device or a pipe at the name (and
// "-", standard output) is never renamed over: the complete bytes are written through it. A
// folder or anything else at the name is refused.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

// Who may read the replaced file.
enum class FileMode {
  Private,  // 0600: settings and parameter sets, which are the user's alone
  Plain,    // 0666 less the umask, as a plain create gives: tours a web server must read
};

// Every writer throws std::runtime_error naming the target and the reason ("No space left on
// device") when it cannot be written; the target is then as it was and no temporary file is
// left.
void WriteFileReplacing(const std::filesystem::path& path, const std::string& bytes,
                        FileMode mode = FileMode::Private);

// A copy of the source file's bytes.
void CopyFileReplacing(const std::filesystem::path& source, const std::filesystem::path& target,
                       FileMode mode);

// For writers that only take a file name: `write` fills the temporary file at the path it is
// given and returns true on success. The temporary keeps the target's extension, so writers
// that go by it pick the same format. Only for writers that check every write of their own:
// a writer that misses a failed write makes a cut file look complete.
void ReplaceFileVia(const std::filesystem::path& target, FileMode mode,
                    const std::function<bool(const std::filesystem::path& temp)>& write);

// The temporary file of one replacement, for writers that write through a descriptor: every
// write is checked, Commit syncs, closes (checked too) and renames it over the target, and a
// replacement that is not committed removes its temporary.
class ReplacingFile {
 public:
  ReplacingFile(const std::filesystem::path& target, FileMode mode);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }
  const std::filesystem::path& target() const { return target_; }

  // Writes all bytes or throws naming the target and the reason.
  void Write(const void* bytes, std::size_t size);
  // Throws the error of a failed write (an errno value) naming the target.
  [[noreturn]] void Fail(int err) const;
  [[noreturn]] void Fail(const std::string& why) const;
  // mayReplace, when given, is asked once the file is complete and synced, just before it
  // replaces the target; false leaves the target as it was (the temporary goes with this
  // object) and Commit answers false.
  bool Commit(const std::function<bool()>& mayReplace = nullptr);

  // For writers that open the file by name: they may have replaced it, so it is opened again.
  void CloseForWriter();
  void ReopenWritten();

 private:
  void WriteThrough() const;

  std::filesystem::path target_;    // as the caller named it
  std::filesystem::path replaced_;  // what the rename replaces; empty for a stream
  std::filesystem::path stream_;    // the device or pipe written through, or "-"
  std::filesystem::path path_;
  int fd_ = -1;
};

// The temporaries of a replacement are named "." + stem + "." + its maker's mark + "." + six
// letters or digits + the extension. True for a name that only that pattern can have made.
bool IsReplacementTemporaryName(const std::string& fileName);

// Removes the temporaries that a replacement killed on its way left in the folder: regular
// files of ours, unlinked elsewhere, named as only a replacement names them, and either marked
// by a maker of this host that has ended or, without such a mark, not changed for longer than
// maxAgeSeconds (younger ones may belong to a replacement still writing). A marked file whose
// maker lives stays.
// Every replacement does it for the folder it writes into. The number removed.
int RemoveStaleReplacementTemporaries(const std::filesystem::path& folder, int maxAgeSeconds = 60);

// The whole file; throws std::runtime_error when it cannot be read or holds more than maxBytes.
std::string ReadWholeFile(const std::filesystem::path& path,
                          std::uintmax_t maxBytes = std::numeric_limits<std::uintmax_t>::max());
