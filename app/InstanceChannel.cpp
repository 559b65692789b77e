/*
 * Carries a list of photo names from a second start of the program to the one already running,
 * over a local stream socket. The sender connects, checks the peer's user, writes one request,
 * closes its sending half and waits for the answer. The listener serves one client at a time on
 * its own thread, which sleeps in poll on the socket and on a pipe that Stop writes to. Both ends
 * must build the address from the same name.
 */
#include "app/InstanceChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The request: the greeting, then each name followed by a NUL. The answer: "ok\n".
constexpr char kGreeting[] = "velmora-open-photos\n";
constexpr char kAnswer[] = "ok\n";
// More than any file manager sends; a longer request is refused, not cut.
constexpr size_t kMaxRequest = 4 << 20;
// Limits each single wait for the peer, not the whole exchange.
constexpr int kTimeoutMs = 5000;

std::string lastError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// An abstract address: a NUL, then the name, no file.
socklen_t fillAddress(const std::string& name, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const size_t size = std::min(name.size(), sizeof addr.sun_path - 1);
  std::memcpy(addr.sun_path + 1, name.data(), size);
  // The length is part of an abstract name, so only the bytes used are counted: a 35-character
  // name gives 2 + 1 + 35 = 38. Passing the full structure size would make a different address.
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
}

bool sameUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

bool waitFor(int fd, short events) {
  pollfd p{fd, events, 0};
  int r;
  do r = poll(&p, 1, kTimeoutMs);
  while (r < 0 && errno == EINTR);
  // True also on a hang-up or socket error; the send or recv that follows then reports it.
  return r > 0;
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    if (!waitFor(fd, POLLOUT)) return false;
    // Without MSG_NOSIGNAL a peer that has closed would end the process with SIGPIPE instead of
    // returning an error.
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Reads until the peer stops sending; false on a time-out or a request too long.
bool readAll(int fd, std::string& out, size_t limit) {
  char buffer[65536];
  for (;;) {
    if (!waitFor(fd, POLLIN)) return false;
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (out.size() + static_cast<size_t>(n) > limit) return false;
    out.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace

std::string InstanceSocketName(const std::filesystem::path& dataDir) {
  // The folder's path may be longer than an address holds: its FNV-1a hash stands for it.
  std::error_code ec;
  // Resolves links and relative parts, even where the folder does not exist yet, so different
  // spellings of one folder give one name.
  const std::filesystem::path folder = std::filesystem::weakly_canonical(dataDir, ec);
  std::string text = (ec ? dataDir.lexically_normal() : folder).native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  std::uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  char name[64];
  std::snprintf(name, sizeof name, "velmora-%u-%016llx", static_cast<unsigned>(getuid()),
                static_cast<unsigned long long>(hash));
  return name;
}

bool HandPhotosToRunningInstance(const std::string& name, const std::vector<std::string>& photos,
                                 std::string& error) {
  sockaddr_un addr;
  const socklen_t addrSize = fillAddress(name, addr);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = lastError("socket");
    return false;
  }
  std::string request = kGreeting;
  // The extra byte is the string's own terminating NUL, which ends each name in the request.
  for (const std::string& photo : photos) request.append(photo.c_str(), photo.size() + 1);
  std::string answer;
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), addrSize) == 0;
  if (!ok) error = lastError("the running program does not answer");
  // Names of the user's photos go to no one else.
  if (ok && !sameUser(fd)) {
    ok = false;
    error = "another user's program listens at its address";
  }
  // The shutdown matters: the listener reads until end of stream, so without it both ends would
  // wait until a time-out. The limit of 4 bytes leaves room for the 3-byte answer.
  if (ok && !(writeAll(fd, request.data(), request.size()) && shutdown(fd, SHUT_WR) == 0 &&
              readAll(fd, answer, sizeof kAnswer) && answer == kAnswer)) {
    ok = false;
    error = "the running program did not take the photos";
  }
  close(fd);
  return ok;
}

InstanceListener::~InstanceListener() { Stop(); }

bool InstanceListener::Start(const std::string& name, PhotosHandler onPhotos,
                             std::string& error) {
  Stop();
  sockaddr_un addr;
  const socklen_t addrSize = fillAddress(name, addr);
  // Non-blocking, so a client that vanishes between poll and accept cannot hold the thread.
  m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (m_listenFd < 0 || pipe2(m_wakeFds, O_CLOEXEC) != 0) {
    error = lastError("socket");
    Stop();
    return false;
  }
  if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), addrSize) != 0 ||
      listen(m_listenFd, 8) != 0) {
    error = lastError("the program's socket cannot be had");
    Stop();
    return false;
  }
  // Set before the thread starts, since the thread reads it without a lock.
  m_onPhotos = std::move(onPhotos);
  m_thread = std::thread([this] { Serve(); });
  return true;
}

void InstanceListener::Stop() {
  if (m_thread.joinable()) {
    const char wake = 0;
    [[maybe_unused]] const ssize_t n = write(m_wakeFds[1], &wake, 1);
    // The descriptors are closed only after the join, as Serve still polls them. The handler must
    // not call Stop, because the thread would then join itself.
    m_thread.join();
  }
  if (m_listenFd >= 0) close(m_listenFd);
  m_listenFd = -1;
  for (int& fd : m_wakeFds) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

void InstanceListener::Serve() {
  for (;;) {
    pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFds[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ServeOne(fd);
    close(fd);
  }
}

void InstanceListener::ServeOne(int fd) {
  // Only the same user may hand photos to this window.
  if (!sameUser(fd)) return;
  std::string request;
  if (!readAll(fd, request, kMaxRequest)) return;
  const std::string greeting = kGreeting;
  if (request.compare(0, greeting.size(), greeting) != 0) return;
  std::vector<std::string> photos;
  size_t begin = greeting.size();
  // After the 20-byte greeting, "ab", NUL, "c", NUL gives names at 20 and 23 and stops at 25. A
  // greeting alone gives an empty list, which still reaches the handler.
  while (begin < request.size()) {
    const size_t end = request.find('\0', begin);
    if (end == std::string::npos) return;  // cut short: not one name of it is trusted
    photos.push_back(request.substr(begin, end - begin));
    begin = end + 1;
  }
  // The answer goes out only after the handler returns, so a handler slower than the sender's
  // time-out makes the sender report failure.
  if (m_onPhotos) m_onPhotos(std::move(photos));
  writeAll(fd, kAnswer, sizeof kAnswer - 1);
}
