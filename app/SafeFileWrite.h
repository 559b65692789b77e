// Replaces a file's whole content so that a reader sees either the old or the new bytes, never
// a half-written file: the bytes go to a fresh temporary file beside it (never through a link
// found at the name), which is synced and renamed over the target once complete.
#pragma once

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

// Every writer throws std::runtime_error naming the target when it cannot be written; the
// target is then as it was and no temporary file is left.
void WriteFileReplacing(const std::filesystem::path& path, const std::string& bytes,
                        FileMode mode = FileMode::Private);

// A copy of the source file's bytes.
void CopyFileReplacing(const std::filesystem::path& source, const std::filesystem::path& target,
                       FileMode mode);

// For writers that only take a file name: `write` fills the temporary file at the path it is
// given and returns true on success. The temporary keeps the target's extension, so writers
// that go by it pick the same format.
void ReplaceFileVia(const std::filesystem::path& target, FileMode mode,
                    const std::function<bool(const std::filesystem::path& temp)>& write);

// The whole file; throws std::runtime_error when it cannot be read or holds more than maxBytes.
std::string ReadWholeFile(const std::filesystem::path& path,
                          std::uintmax_t maxBytes = std::numeric_limits<std::uintmax_t>::max());
