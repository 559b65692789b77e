// An anonymous scratch file for the blocks a disk-backed image evicts: created inside a
// private folder, mode 0600, with no name left in the folder (O_TMPFILE, or mkstemp and an
// immediate unlink), so the system deletes it when the handle closes. Transfers are
// positioned (pread/pwrite) with 64-bit offsets and completed in a loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace platform {

class SwapFileError : public std::runtime_error {
 public:
  enum class Kind {
    NoUniqueName,  // no free name could be made from the template
    Create,        // the file could not be created
    Seek,          // the offset cannot be addressed
    Read,          // a read failed or ended early
    Write          // a write failed or made no progress
  };
  SwapFileError(Kind kind, int errorCode, const std::string& what)
      : std::runtime_error(what), kind_(kind), errorCode_(errorCode) {}
  Kind kind() const { return kind_; }
  // errno of the failure, 0 when the system reported none (an early end of file).
  int errorCode() const { return errorCode_; }

 private:
  Kind kind_;
  int errorCode_;
};

// Test hook: consulted before every pread/pwrite system call. The default lets it run.
enum class SwapOp { Read, Write };
struct SwapFault {
  enum class Action { None, Fail, Short } action = Action::None;
  int error = 0;          // Fail: the errno the call reports
  std::size_t bytes = 0;  // Short: the call transfers at most this many bytes (0: none)
};
using SwapFaultHook =
    std::function<SwapFault(SwapOp op, std::uint64_t offset, std::size_t bytes)>;
// Installs the hook for every swap file of the process; returns the previous one.
SwapFaultHook setSwapFaultHook(SwapFaultHook hook);

class SwapFile {
 public:
  SwapFile() = default;  // no file
  ~SwapFile();
  SwapFile(SwapFile&& other) noexcept;
  SwapFile& operator=(SwapFile&& other) noexcept;
  SwapFile(const SwapFile&) = delete;
  SwapFile& operator=(const SwapFile&) = delete;

  // Creates the file in `dir`. `nameTemplate` ends in six X and names the file while the
  // fallback path briefly links it there. Throws SwapFileError (NoUniqueName or Create).
  static SwapFile create(const std::filesystem::path& dir, const std::string& nameTemplate);

  bool isOpen() const { return fd_ >= 0; }
  int nativeHandle() const { return fd_; }
  void close();

  // Transfer exactly `bytes` at `offset`, or throw SwapFileError (Seek, Read or Write).
  void readAt(void* buffer, std::size_t bytes, std::uint64_t offset) const;
  void writeAt(const void* buffer, std::size_t bytes, std::uint64_t offset);

 private:
  explicit SwapFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace platform
