// Files whose contents are reached through a memory mapping: created only inside a private
// folder and never over an existing name or a symbolic link, 64-bit sizes, grown before
// they are mapped, and the free space of the disk that holds a folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace platform {

// An open file descriptor; closed by the destructor.
class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // A new file for reading and writing, mode 0600. Fails when the name exists (file or
  // link) so that nothing planted there is ever written through.
  static MappedFile createNew(const std::filesystem::path& path, std::error_code& ec);
  // An existing regular file, read-only; a symbolic link or anything else is refused.
  static MappedFile openExisting(const std::filesystem::path& path, std::error_code& ec);

  bool isOpen() const { return m_fd >= 0; }
  int fd() const { return m_fd; }

  std::uint64_t size(std::error_code& ec) const;
  // Makes the file at least `size` bytes long with its blocks reserved, so that writing
  // through a mapping cannot run out of disk (which would raise SIGBUS).
  bool grow(std::uint64_t size, std::error_code& ec);
  void close();

 private:
  explicit MappedFile(int fd) : m_fd(fd) {}
  int m_fd = -1;
};

// A mapping of the first `length` bytes of a file; unmapped by the destructor. It stays
// valid after the file is closed or unlinked.
class MappedView {
 public:
  enum class Access {
    Shared,      // writes go to the file (needs a file opened for writing)
    CopyOnWrite  // writes stay private to this mapping
  };

  MappedView() = default;
  ~MappedView();
  MappedView(MappedView&& other) noexcept;
  MappedView& operator=(MappedView&& other) noexcept;
  MappedView(const MappedView&) = delete;
  MappedView& operator=(const MappedView&) = delete;

  // Fails when the file is shorter than `length`.
  static MappedView map(const MappedFile& file, std::uint64_t length, Access access,
                        std::error_code& ec);

  void* data() const { return m_data; }
  std::uint64_t size() const { return m_size; }
  bool isMapped() const { return m_data != nullptr; }
  void unmap();

 private:
  void* m_data = nullptr;
  std::uint64_t m_size = 0;
};

// Bytes available to this user on the disk holding `folder`; 0 when that cannot be asked.
std::uint64_t freeDiskSpace(const std::filesystem::path& folder);

}  // namespace platform
