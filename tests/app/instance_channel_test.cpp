// A later start hands its photos to the running instance over the user's socket.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "app/InstanceChannel.h"

namespace {

// Holds the socket name and the record of what arrived. A test declares its listener as a local,
// so the listener is destroyed before the mutex and the list its callback uses.
class InstanceChannelTest : public ::testing::Test {
 protected:
  // Each test its own name, so that runs side by side do not meet.
  InstanceChannelTest()
      : m_name(InstanceSocketName("/tmp/velmora-channel-test/" + std::to_string(getpid()) + "/" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name())) {}

  // Starts a listener that records what it is handed.
  void Listen(InstanceListener& listener) {
    std::string error;
    // A failed ASSERT leaves this helper alone, not the test that called it; the test would go on
    // and fail at its later checks.
    ASSERT_TRUE(listener.Start(
        m_name,
        [this](std::vector<std::string> photos) {
          // The callback may run on another thread than the test's, so both sides take the lock
          // around m_received.
          std::lock_guard<std::mutex> lock(m_mutex);
          m_received.push_back(std::move(photos));
        },
        error))
        << error;
  }

  std::string m_name;
  std::mutex m_mutex;
  // One inner list for each request, so two starts that hand over photos stay apart.
  std::vector<std::vector<std::string>> m_received;
};

TEST_F(InstanceChannelTest, NamesArriveWholeAndInOrder) {
  InstanceListener listener;
  Listen(listener);
  const std::vector<std::string> photos = {"/shoot/a b.jpg", "/shoot/line\nbreak.tif",
                                           "/shoot/\xc3\xa9t\xc3\xa9.png"};
  std::string error;
  ASSERT_TRUE(HandPhotosToRunningInstance(m_name, photos, error)) << error;
  ASSERT_TRUE(HandPhotosToRunningInstance(m_name, {"/shoot/second.jpg"}, error)) << error;
  // There is no wait before this: a hand-over that returned true must already have reached the
  // callback. The lock is declared after the listener and so is released before the listener is
  // destroyed.
  std::lock_guard<std::mutex> lock(m_mutex);
  ASSERT_EQ(2u, m_received.size());
  EXPECT_EQ(photos, m_received[0]);
  EXPECT_EQ(std::vector<std::string>{"/shoot/second.jpg"}, m_received[1]);
}

TEST_F(InstanceChannelTest, OneListenerANameAndNoneOnceItStops) {
  std::string error;
  EXPECT_FALSE(HandPhotosToRunningInstance(m_name, {"/a.jpg"}, error));
  EXPECT_FALSE(error.empty());
  {
    InstanceListener listener;
    Listen(listener);
    InstanceListener second;
    // Cleared because the refusal above left its text here, which would satisfy the check below
    // even if Start set none.
    error.clear();
    // No request is sent while the second listener exists, so it is given no callback.
    EXPECT_FALSE(second.Start(m_name, nullptr, error));
    EXPECT_FALSE(error.empty());
  }
  error.clear();
  EXPECT_FALSE(HandPhotosToRunningInstance(m_name, {"/a.jpg"}, error));
  EXPECT_FALSE(error.empty());
  // The name is free again for the next run.
  InstanceListener next;
  Listen(next);
}

TEST_F(InstanceChannelTest, ARequestCutShortOrForeignHandsNothingOver) {
  InstanceListener listener;
  Listen(listener);
  for (const std::string& request : {std::string("velmora-open-photos\n/a.jpg"),  // no NUL
                                     std::string("GET / HTTP/1.0\r\n\r\n")}) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The name starts at byte 1 and byte 0 stays zero from the initialiser, which on Linux makes
    // it an abstract address with no file behind it. Such names have no terminator, so the length
    // passed to connect counts exactly the zero byte and the name.
    std::memcpy(addr.sun_path + 1, m_name.data(), m_name.size());
    ASSERT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&addr),
                         static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + m_name.size())));
    ASSERT_EQ(static_cast<ssize_t>(request.size()), write(fd, request.data(), request.size()));
    // Ends the request while leaving the reading side open, so the listener sees the end of the
    // data and an answer could still arrive.
    shutdown(fd, SHUT_WR);
    char answer[8];
    // Zero means the listener closed without sending a byte; an error would give -1 and fail too.
    EXPECT_EQ(0, read(fd, answer, sizeof answer)) << "no answer to a request it did not take";
    close(fd);
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  EXPECT_TRUE(m_received.empty());
}

TEST(InstanceSocketNameTest, OneNameAFolderHoweverLongOrSpelt) {
  const std::string longFolder = "/" + std::string(300, 'd');
  EXPECT_EQ(InstanceSocketName("/home/u/.local/share/velmora"),
            InstanceSocketName("/home/u/.local/share//velmora/"));
  EXPECT_NE(InstanceSocketName("/home/u/a"), InstanceSocketName("/home/u/b"));
  // The one byte taken off is the leading zero of the abstract address.
  EXPECT_LT(InstanceSocketName(longFolder).size(), sizeof(sockaddr_un::sun_path) - 1);
}

}  // namespace
