// The programs as a user starts them: velmora on a private data folder, ui_gallery's pictures,
// and the crash report's upload to a server of the test's own on 127.0.0.1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <wx/image.h>

#include "app/main/MyDebugReport.h"
#include "tests/gui/harness/GuiHarness.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

fs::path MakeFolder(const char* name) {
  const fs::path dir = gui_test::DataHome() / name;
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  return dir;
}

// Starts the program with the extra environment entries; -1 when it cannot start.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
            const fs::path& output) {
  std::vector<std::string> env(extraEnv);
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The child's exit status once it ends within the time; -1 while it still runs (then killed).
int WaitFor(pid_t pid, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ProgramTest, VelmoraStartsOnItsOwnDataFolderAndKeepsRunning) {
  const fs::path home = MakeFolder("program-home");
  const pid_t pid = Spawn({VELMORA_PROGRAM}, {"VELMORA_HOME=" + home.string()}, home / "out.txt");
  ASSERT_GT(pid, 0);
  std::this_thread::sleep_for(std::chrono::seconds(5));
  int status = 0;
  const bool running = waitpid(pid, &status, WNOHANG) == 0;
  EXPECT_TRUE(running) << ReadFile(home / "out.txt");
  EXPECT_NE(std::string::npos, ReadFile(home / "app.log").find("Init Time Zone"));
  EXPECT_TRUE(fs::exists(home / "appconfig.xml"));
  if (running) {
    // The orderly ending: a terminated run removes its private folder.
    kill(pid, SIGTERM);
    EXPECT_NE(-1, WaitFor(pid, std::chrono::seconds(10)));
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(home / "temp", ec))
      ADD_FAILURE() << "left behind: " << entry.path();
  }
}

TEST(ProgramTest, GalleryPicturesHaveTheWindowsSizeAndContent) {
  const fs::path out = MakeFolder("gallery-out");
  const pid_t pid = Spawn({VELMORA_UI_GALLERY, out.string()}, {}, out / "log.txt");
  ASSERT_GT(pid, 0);
  ASSERT_EQ(0, WaitFor(pid, std::chrono::seconds(120))) << ReadFile(out / "log.txt");
  std::ifstream index(out / "index.txt");
  std::vector<std::string> seen;
  std::string name;
  int width = 0, height = 0;
  while (index >> name >> width >> height) {
    seen.push_back(name);
    wxImage picture(wxString::FromUTF8((out / (name + ".png")).string()), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(picture.IsOk()) << name;
    EXPECT_EQ(wxSize(width, height), picture.GetSize()) << name;
    EXPECT_GT(gui_test::CountColours(picture, 50), 1) << name;
  }
  for (const char* want : {"main-frame", "progress-dialog", "about"})
    EXPECT_NE(seen.end(), std::find(seen.begin(), seen.end(), want)) << want;
}

// One HTTP exchange on 127.0.0.1: reads a request (bounded in size and time), answers it with
// the body and keeps what it read.
class OneShotServer {
 public:
  explicit OneShotServer(std::string body) : m_body(std::move(body)) {
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        listen(m_listen, 1) != 0 ||
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { Serve(); });
  }
  ~OneShotServer() {
    if (m_thread.joinable()) m_thread.join();
    if (m_listen >= 0) close(m_listen);
  }
  int port() const { return m_port; }
  std::string Request() {
    if (m_thread.joinable()) m_thread.join();
    return m_request;
  }

 private:
  void Serve() {
    pollfd p{m_listen, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) return;
    const int conn = accept(m_listen, nullptr, nullptr);
    if (conn < 0) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buf[8192];
    for (;;) {
      const std::size_t head = m_request.find("\r\n\r\n");
      if (head != std::string::npos) {
        const std::size_t at = m_request.find("Content-Length: ");
        const std::size_t length = at == std::string::npos ? 0 : std::stoul(m_request.substr(at + 16));
        if (m_request.size() >= head + 4 + length) break;
      }
      if (m_request.size() > (8u << 20) || std::chrono::steady_clock::now() > end) break;
      pollfd c{conn, POLLIN, 0};
      if (poll(&c, 1, 500) != 1) continue;
      const ssize_t n = read(conn, buf, sizeof buf);
      if (n <= 0) break;
      m_request.append(buf, static_cast<std::size_t>(n));
    }
    const std::string reply = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(m_body.size()) +
                              "\r\nConnection: close\r\n\r\n" + m_body;
    if (write(conn, reply.data(), reply.size()) < 0) {}
    close(conn);
  }

  std::string m_body;
  int m_listen = -1;
  int m_port = 0;
  std::thread m_thread;
  std::string m_request;
};

TEST(CrashReportTest, UploadsThroughCurlAndNeedsTheServersReply) {
  if (access("/usr/bin/curl", X_OK) != 0) GTEST_SKIP() << "curl is not installed";
  setenv("no_proxy", "127.0.0.1", 1);
  setenv("NO_PROXY", "127.0.0.1", 1);
  const struct {
    const char* body;
    bool accepted;
  } cases[] = {{"report 17 received\n", true}, {"", false}};
  for (const auto& c : cases) {
    OneShotServer server(c.body);
    ASSERT_GT(server.port(), 0);
    MyDebugReport report(wxString::Format("http://127.0.0.1:%d", server.port()));
    EXPECT_EQ(wxString::Format("http://127.0.0.1:%d/action", server.port()), report.GetUploadUrl());
    report.AddText("note.txt", "what happened", "a note");
    const fs::path archive = report.GetCompressedFileName().utf8_string();
    EXPECT_EQ(c.accepted, report.Process()) << c.body;
    const std::string request = server.Request();
    EXPECT_EQ(0u, request.rfind("POST /action ", 0)) << request.substr(0, 200);
    EXPECT_NE(std::string::npos, request.find("name=\"report:file\"")) << request.substr(0, 400);
    // Sent or not, the report stays in the data folder.
    EXPECT_TRUE(fs::exists(report.GetCompressedFileName().utf8_string())) << archive;
  }
}

}  // namespace
