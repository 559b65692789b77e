// A later start hands its photos to the running instance over the user's socket.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "app/InstanceChannel.h"

namespace fs = std::filesystem;

namespace {

class InstanceChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/velmora-channel-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(name));
    m_dir = name;
    m_socket = InstanceSocketPath(m_dir, "Velmora-test");
    ASSERT_FALSE(m_socket.empty());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }

  // Starts a listener that records what it is handed.
  void Listen(InstanceListener& listener) {
    std::string error;
    ASSERT_TRUE(listener.Start(
        m_socket,
        [this](std::vector<std::string> photos) {
          std::lock_guard<std::mutex> lock(m_mutex);
          m_received.push_back(std::move(photos));
        },
        error))
        << error;
  }

  fs::path m_dir;
  fs::path m_socket;
  std::mutex m_mutex;
  std::vector<std::vector<std::string>> m_received;
};

TEST_F(InstanceChannelTest, NamesArriveWholeAndInOrder) {
  InstanceListener listener;
  Listen(listener);
  const std::vector<std::string> photos = {"/shoot/a b.jpg", "/shoot/line\nbreak.tif",
                                           "/shoot/\xc3\xa9t\xc3\xa9.png"};
  std::string error;
  ASSERT_TRUE(HandPhotosToRunningInstance(m_socket, photos, error)) << error;
  ASSERT_TRUE(HandPhotosToRunningInstance(m_socket, {"/shoot/second.jpg"}, error)) << error;
  std::lock_guard<std::mutex> lock(m_mutex);
  ASSERT_EQ(2u, m_received.size());
  EXPECT_EQ(photos, m_received[0]);
  EXPECT_EQ(std::vector<std::string>{"/shoot/second.jpg"}, m_received[1]);
}

TEST_F(InstanceChannelTest, NoListenerIsAFailureWithAReason) {
  std::string error;
  EXPECT_FALSE(HandPhotosToRunningInstance(m_socket, {"/a.jpg"}, error));
  EXPECT_FALSE(error.empty());
  // A dead run's socket file answers no one either.
  {
    InstanceListener listener;
    Listen(listener);
  }
  EXPECT_FALSE(fs::exists(m_socket)) << "a stopped listener removes its socket";
  error.clear();
  EXPECT_FALSE(HandPhotosToRunningInstance(m_socket, {"/a.jpg"}, error));
  EXPECT_FALSE(error.empty());
}

TEST_F(InstanceChannelTest, ADeadRunsSocketIsReplacedAndOnlyTheUserMayUseIt) {
  std::ofstream(m_socket) << "left by a run that was killed";
  InstanceListener listener;
  Listen(listener);
  EXPECT_EQ(0600u, static_cast<unsigned>(fs::status(m_socket).permissions()));
  std::string error;
  EXPECT_TRUE(HandPhotosToRunningInstance(m_socket, {"/a.jpg"}, error)) << error;
}

TEST_F(InstanceChannelTest, ARequestCutShortOrForeignHandsNothingOver) {
  InstanceListener listener;
  Listen(listener);
  for (const std::string& request : {std::string("velmora-open-photos\n/a.jpg"),  // no NUL
                                    std::string("GET / HTTP/1.0\r\n\r\n")}) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", m_socket.c_str());
    ASSERT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
    ASSERT_EQ(static_cast<ssize_t>(request.size()), write(fd, request.data(), request.size()));
    shutdown(fd, SHUT_WR);
    char answer[8];
    EXPECT_EQ(0, read(fd, answer, sizeof answer)) << "no answer to a request it did not take";
    close(fd);
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  EXPECT_TRUE(m_received.empty());
}

TEST(InstanceSocketPathTest, APathTooLongForASocketIsNone) {
  EXPECT_TRUE(InstanceSocketPath("/" + std::string(200, 'd'), "Velmora-x").empty());
}

}  // namespace
