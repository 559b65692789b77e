// The programs as a user starts them: velmora on a private data folder, its options and its
// photos from the desktop, ui_gallery's pictures, and the crash report's upload to a server of
// the test's own on 127.0.0.1.
#include <gtest/gtest.h>

#include <wx/log.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>
#include <functional>
#include <thread>
#include <vector>

#include <wx/image.h>

#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include "shell/AppPaths.h"
#include "app/CrashReport.h"
#include "app/InstanceChannel.h"
#include "app/CrashSignal.h"
#include "app/MyDebugReport.h"
#include "platform/locked_folder.h"
#include "publish/TourFolders.h"
#include "tests/gui/harness/GuiHarness.h"
#include "tests/gui/harness/PrivateDesktop.h"

namespace fs = std::filesystem;

namespace {

fs::path MakeFolder(const char* name) {
  const fs::path dir = gui_test::DataHome() / name;
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  return dir;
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
  const pid_t pid = gui_test::StartProgram({VELMORA_PROGRAM}, {"VELMORA_HOME=" + home.string()}, home / "out.txt");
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

// Polls until the condition holds; false when the limit passes first.
bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A run killed outright left its copies of the photos behind, hundreds of megabytes each time,
// and the next start emptied "app.log": the log of the run that died, the one a user would send.
TEST(ProgramTest, AStartAfterAKillRemovesDeadRunsCachesAndKeepsTheEarlierLogOnce) {
  const fs::path home = MakeFolder("killed-home");
  const fs::path temp = home / "temp";
  fs::create_directories(temp);
  // The cache of a run that has ended (its lock is free), a user's own folder of that name,
  // and the cache of a run still going: this process's.
  const fs::path dead = platform::LockedFolder::Make(temp, "imagecache-").path();
  const fs::path old = temp / "imagecache-Ab12Cd";
  fs::create_directories(old);
  platform::LockedFolder live = platform::LockedFolder::Make(temp, "imagecache-");
  for (const fs::path& dir : {dead, old, live.path()}) std::ofstream(dir / "photo.raw") << "pixels";

  std::string earlier;  // what app.log held when the run before was killed
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    const pid_t pid = gui_test::StartProgram({VELMORA_PROGRAM}, {"VELMORA_HOME=" + home.string()},
                                             home / "out.txt");
    ASSERT_GT(pid, 0);
    // Up once its own log has begun; after the first run, the one before was kept aside.
    const bool started = WaitUntil(
        [&] {
          return (run == 0 || ReadFile(home / "app.previous.log") == earlier) &&
                 ReadFile(home / "app.log").find("Init Time Zone") != std::string::npos;
        },
        std::chrono::seconds(60));
    EXPECT_TRUE(started) << ReadFile(home / "out.txt");
    if (run == 0) {
      EXPECT_TRUE(WaitUntil([&] { return !fs::exists(dead); }, std::chrono::seconds(60)));
      EXPECT_EQ("pixels", ReadFile(old / "photo.raw")) << "a user's folder stays";
      EXPECT_EQ("pixels", ReadFile(live.path() / "photo.raw")) << "a live run's cache stays";
    } else {
      EXPECT_EQ(earlier, ReadFile(home / "app.previous.log"));
      EXPECT_NE(std::string::npos, earlier.find("Init Time Zone"));
    }
    kill(pid, SIGKILL);
    EXPECT_EQ(128 + SIGKILL, WaitFor(pid, std::chrono::seconds(10)));
    earlier = ReadFile(home / "app.log");
  }
  EXPECT_NE(std::string::npos, ReadFile(home / "app.previous.log").find("Init Time Zone"));
  // One earlier log, never a pile of them.
  std::vector<std::string> logs;
  for (const auto& entry : fs::directory_iterator(home))
    if (entry.path().extension() == ".log") logs.push_back(entry.path().filename().string());
  std::sort(logs.begin(), logs.end());
  EXPECT_EQ((std::vector<std::string>{"app.log", "app.previous.log"}), logs);
  EXPECT_TRUE(fs::exists(live.path()));
}

// A publish killed outright leaves hidden partial folders in the user's tour folder. The next
// start removes them, and only them: a live publish's and the user's own stay.
TEST(ProgramTest, AStartAfterAKilledPublishRemovesItsStagingFolders) {
  const fs::path home = MakeFolder("killed-publish-home");
  const fs::path tour = MakeFolder("killed-publish-tours") / "Pano";
  fs::create_directories(tour / ".Flash.mine01");
  std::ofstream(tour / ".Flash.mine01" / "mine.txt") << "the user's";
  const pid_t publisher = fork();
  if (publisher == 0) {
    tour_folders::RemoveStagingFoldersOfEndedRuns(home / "staging");
    for (const char* kind : {"tour", "Flash", "Html5"})
      std::ofstream(tour_folders::MakeStagingFolder(tour, kind) / "part.jpg") << "partial";
    raise(SIGKILL);
  }
  ASSERT_EQ(128 + SIGKILL, WaitFor(publisher, std::chrono::seconds(10)));
  const fs::path live = tour_folders::MakeStagingFolder(tour, "Html5");
  ASSERT_EQ(5, std::distance(fs::directory_iterator(tour), fs::directory_iterator()));

  const pid_t pid = gui_test::StartProgram({VELMORA_PROGRAM}, {"VELMORA_HOME=" + home.string()},
                                           home / "out.txt");
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(WaitUntil([&] {
    return std::distance(fs::directory_iterator(tour), fs::directory_iterator()) == 2;
  }, std::chrono::seconds(60))) << ReadFile(home / "out.txt");
  EXPECT_EQ("the user's", ReadFile(tour / ".Flash.mine01" / "mine.txt"));
  EXPECT_TRUE(fs::is_directory(live));
  kill(pid, SIGKILL);
  WaitFor(pid, std::chrono::seconds(10));
  tour_folders::RemoveOwnFolder(live);
}

TEST(ProgramTest, GalleryPicturesHaveTheWindowsSizeAndContent) {
  const fs::path out = MakeFolder("gallery-out");
  const pid_t pid = gui_test::StartProgram({VELMORA_UI_GALLERY, out.string()}, {}, out / "log.txt");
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

// The report of a crashed run is offered at the next start in a modal dialog. It once opened
// behind the maximised frame, which then looked frozen until a key found the hidden dialog.
// Under a window manager the offer must be the active window, have the keyboard focus and lie
// above the frame whenever the frame is there.
TEST(CrashReportTest, TheOfferAtTheNextStartIsOnTopWithTheFocus) {
  gui_test::PrivateDesktop desktop;
  if (!desktop.Ready()) GTEST_SKIP() << "no Xvfb with openbox for a desktop of the test's own";
  const fs::path home = MakeFolder("offer-home");
  const fs::path reports = home / "crash-reports";
  fs::create_directories(reports);
  fs::permissions(reports, fs::perms::owner_all);
  std::ofstream(reports / "crash-1700000000-4242.txt") << "signal 11\ntime 1700000000\n";
  const pid_t pid = gui_test::StartProgram({VELMORA_PROGRAM}, {"VELMORA_HOME=" + home.string(),
                                              desktop.Environment()}, home / "out.txt");
  ASSERT_GT(pid, 0);
  // The offer is up, and the frame too once it is built; a moment more for the manager to
  // settle what is on top.
  const auto offered = [&] {
    for (const auto& w : desktop.Windows())
      if (w.title.rfind("Debug report", 0) == 0) return w.id;
    return 0ul;
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!offered() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const unsigned long offer = offered();
  std::string stack;
  for (const auto& w : desktop.Windows()) stack += "\n  " + w.title;
  EXPECT_NE(0ul, offer) << ReadFile(home / "out.txt");
  EXPECT_EQ(offer, desktop.Active()) << "from bottom to top:" << stack;
  EXPECT_TRUE(desktop.HasFocus(offer));
  const auto windows = desktop.Windows();
  ASSERT_FALSE(windows.empty());
  EXPECT_EQ(offer, windows.back().id) << "from bottom to top:" << stack;
  kill(pid, SIGTERM);
  WaitFor(pid, std::chrono::seconds(10));  // killed outright when the dialog holds it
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
  // The refused upload logs errors, which would wait as a message box for the next test.
  wxLogNull quiet;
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
  // The refused upload's staging folder is gone, so the next report of this second can be made.
  EXPECT_TRUE(MyDebugReport("http://127.0.0.1:1").IsOk());
}

// Points $TMPDIR at an empty folder while it lives: whatever a report puts in the system's temp
// folder shows there.
class WatchedTmpdir {
 public:
  explicit WatchedTmpdir(const fs::path& dir) : m_dir(dir) {
    const char* old = std::getenv("TMPDIR");
    m_had = old != nullptr;
    if (old) m_old = old;
    fs::create_directories(dir);
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~WatchedTmpdir() {
    if (m_had)
      setenv("TMPDIR", m_old.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  std::vector<std::string> Left() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir)) names.push_back(entry.path().string());
    return names;
  }

 private:
  fs::path m_dir;
  bool m_had = false;
  std::string m_old;
};

void NullWrite() {
  volatile int* nowhere = nullptr;
  *nowhere = 1;
}

// The handler once showed the preview dialog from inside the signal handler, and a crash on a
// worker thread was saved (and would have been sent) without asking. Now the crashing process
// only writes a plain report into the data folder and dies of its signal.
TEST(CrashReportTest, ACrashWritesAPlainReportIntoTheDataFolderAndEnds) {
  // Forked, so that the child writes where this process looks.
  GTEST_FLAG_SET(death_test_style, "fast");
  struct Case {
    const char* name;
    std::function<void()> crash;
    int signal;
    const char* thread;
  } cases[] = {
      {"null write on the main thread", NullWrite, SIGSEGV, "thread main"},
      {"null write on a worker thread", [] { std::thread(NullWrite).join(); }, SIGSEGV,
       "thread worker "},
      {"abort", [] { std::abort(); }, SIGABRT, "thread main"},
  };
  const fs::path root = MakeFolder("crash-writes");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = root / std::to_string(++n) / "crash-reports";
    const fs::path log = root / std::to_string(n) / "app.log";
    fs::create_directories(log.parent_path());
    std::ofstream(log) << "2026-01-01 10:00:00: the last line before the crash\n";
    WatchedTmpdir tmp(root / std::to_string(n) / "tmp");
    EXPECT_EXIT(
        {
          InstallCrashHandler(folder, log);
          c.crash();
        },
        testing::KilledBySignal(c.signal), "");
    const std::vector<fs::path> reports = PendingCrashReports(folder);
    ASSERT_EQ(1u, reports.size());
    const std::string text = ReadFile(reports[0]);
    EXPECT_EQ(0u, text.find("signal " + std::to_string(c.signal))) << text;
    EXPECT_NE(std::string::npos, text.find(c.thread)) << text;
    EXPECT_NE(std::string::npos, text.find("back trace:")) << text;
    EXPECT_NE(std::string::npos, text.find("the last line before the crash")) << text;
    EXPECT_EQ(fs::perms(0600), fs::status(reports[0]).permissions() & fs::perms::all);
    EXPECT_EQ(fs::perms(0700), fs::status(folder).permissions() & fs::perms::all);
    EXPECT_TRUE(tmp.Left().empty()) << tmp.Left()[0];
  }
}

// Answers the report preview (a dialog of the toolkit's) and notes that it was shown.
// While it is shown, the report's files are staged: the system's temp folder must not hold them.
class AnswerPreview : public wxExpectModalBase<wxDialog> {
 public:
  AnswerPreview(int answer, int& shown, std::vector<std::string>& staged)
      : m_answer(answer), m_shown(shown), m_staged(staged) {}

 protected:
  int OnInvoked(wxDialog*) const override {
    ++m_shown;
    const char* tmp = std::getenv("TMPDIR");
    for (const auto& entry : fs::directory_iterator(tmp ? tmp : "/tmp"))
      if (entry.path().filename().string().find("dbgrpt") != std::string::npos)
        m_staged.push_back(entry.path().string());
    return m_answer;
  }

 private:
  int m_answer;
  int& m_shown;
  std::vector<std::string>& m_staged;
};

// The next start offers the report: declined, nothing is kept or sent; accepted, the archive
// is kept in the data folder and sent only when an address is set. The staging folder is the
// run's private one, never the system's temp folder.
TEST(CrashReportTest, TheNextStartOffersTheReportAndSendsOnlyOnYes) {
  if (access("/usr/bin/curl", X_OK) != 0) GTEST_SKIP() << "curl is not installed";
  setenv("no_proxy", "127.0.0.1", 1);
  setenv("NO_PROXY", "127.0.0.1", 1);
  struct Case {
    const char* name;
    bool withAddress;
    int answer;
    bool processed;
  } cases[] = {
      {"declined, no address", false, wxID_CANCEL, false},
      {"declined, with an address", true, wxID_CANCEL, false},
      {"accepted, no address", false, wxID_OK, true},
      {"accepted, with an address", true, wxID_OK, true},
  };
  const fs::path root = MakeFolder("crash-offers");
  const fs::path reports = MyDebugReport::ReportsDir();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(reports);
    fs::create_directories(reports);
    const fs::path pending = reports / "crash-1700000000-42.txt";
    std::ofstream(pending) << "signal 11 (SIGSEGV)\naddress 0x0\ntime 1700000000\nthread worker 43\n";
    WatchedTmpdir tmp(root / std::to_string(++n));
    OneShotServer server("report 17 received\n");
    ASSERT_GT(server.port(), 0);
    const wxString address =
        c.withAddress ? wxString::Format("http://127.0.0.1:%d", server.port()) : wxString();
    int shown = 0;
    std::vector<std::string> staged;
    bool processed = !c.processed;
    if (c.processed && !c.withAddress) {
      wxTEST_DIALOG(processed = generateCrashReport(pending, address),
                    AnswerPreview(c.answer, shown, staged), wxExpectModal<wxMessageDialog>(wxOK));
    } else {
      wxTEST_DIALOG(processed = generateCrashReport(pending, address), AnswerPreview(c.answer, shown, staged));
    }
    EXPECT_EQ(1, shown);
    EXPECT_TRUE(staged.empty()) << staged[0];
    EXPECT_EQ(c.processed, processed);
    EXPECT_TRUE(PendingCrashReports(reports).empty());  // offered once
    int archives = 0;
    for (const auto& entry : fs::directory_iterator(reports))
      if (entry.path().extension() == ".zip") ++archives;
    EXPECT_EQ(c.processed ? 1 : 0, archives);
    if (!c.withAddress || !c.processed) {
      // Nothing was sent: wake the server with an empty request of our own.
      const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      addr.sin_port = htons(static_cast<uint16_t>(server.port()));
      if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        const char nothing[] = "NONE / HTTP/1.0\r\n\r\n";
        if (write(s, nothing, sizeof nothing - 1) < 0) {}
      }
      EXPECT_EQ(0u, server.Request().rfind("NONE ", 0));
      close(s);
    } else {
      const std::string request = server.Request();
      EXPECT_EQ(0u, request.rfind("POST /action ", 0)) << request.substr(0, 200);
      // The archive's directory names its files in the clear.
      EXPECT_NE(std::string::npos, request.find("crash-1700000000-42.txt"));
      EXPECT_NE(std::string::npos, request.find("timestamp.my"));
    }
    EXPECT_TRUE(tmp.Left().empty()) << tmp.Left()[0];
  }
}

// The program as the desktop starts it: its options without a display, photos named on the
// command line, and a second "open with" while it runs.
const std::string kPhotos = VELMORA_TEST_DATA "/photos/";

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Package scripts and menus ask the program before any display exists.
TEST(OpenWithTest, OptionsAnswerWithoutADisplay) {
  const fs::path home = MakeFolder("options-home");
  const struct {
    std::vector<std::string> args;
    int code;
    const char* says;
  } cases[] = {
      {{"--version"}, 0, "velmora " VELMORA_VERSION "\n"},
      {{"-h"}, 0, "Usage: velmora [OPTION]... [PHOTO|FOLDER]..."},
      {{"photo.jpg", "--width", "8000"}, 2, "unknown option '--width'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    std::vector<std::string> argv = {VELMORA_PROGRAM};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const pid_t pid = gui_test::StartProgram(argv, {"DISPLAY=", "VELMORA_HOME=" + home.string()},
                                             home / "out.txt");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(c.code, WaitFor(pid, std::chrono::seconds(10)));
    EXPECT_NE(std::string::npos, ReadFile(home / "out.txt").find(c.says)) << ReadFile(home / "out.txt");
    EXPECT_FALSE(fs::exists(home / "app.log")) << "an answer before start-up leaves no log";
  }
}

TEST(OpenWithTest, ALaterStartHandsItsPhotosToTheRunningWindow) {
  const fs::path home = MakeFolder("open-with-home");
  const std::vector<std::string> env = {"VELMORA_HOME=" + home.string()};
  // The folder of the command line stands for its six photos.
  const pid_t first = gui_test::StartProgram({VELMORA_PROGRAM, kPhotos + "grid6"}, env,
                                             home / "first.txt");
  ASSERT_GT(first, 0);
  const auto log = [&] { return ReadFile(home / "app.log"); };
  ASSERT_TRUE(WaitUntil([&] { return Count(log(), "Images Load over") == 1; },
                        std::chrono::seconds(60)))
      << ReadFile(home / "first.txt") << log();

  // The lens question of the first set is still open: the second set waits for its answer,
  // and the second start ends at once, its photos taken.
  const pid_t second = gui_test::StartProgram(
      {VELMORA_PROGRAM, kPhotos + "pairs/leuvenA.jpg", kPhotos + "pairs/leuvenB.jpg"}, env,
      home / "second.txt");
  ASSERT_GT(second, 0);
  EXPECT_EQ(0, WaitFor(second, std::chrono::seconds(20)));
  EXPECT_NE(std::string::npos, ReadFile(home / "second.txt").find("Its window takes the photos"))
      << ReadFile(home / "second.txt");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(0, waitpid(first, nullptr, WNOHANG)) << "the first run goes on";
  EXPECT_EQ(std::string::npos, log().find("opening 2 names")) << "not while a dialog is open";

  kill(first, SIGTERM);
  EXPECT_NE(-1, WaitFor(first, std::chrono::seconds(10)));
}

TEST(OpenWithTest, PhotosHandedToAnIdleWindowLoadThere) {
  const fs::path home = MakeFolder("idle-home");
  const std::vector<std::string> env = {"VELMORA_HOME=" + home.string()};
  const pid_t first = gui_test::StartProgram({VELMORA_PROGRAM}, env, home / "first.txt");
  ASSERT_GT(first, 0);
  const auto log = [&] { return ReadFile(home / "app.log"); };
  // It listens once its window is up.
  ASSERT_TRUE(WaitUntil([&] { return log().find("Init Time Zone") != std::string::npos; },
                        std::chrono::seconds(60)))
      << ReadFile(home / "first.txt") << log();
  std::string why;
  ASSERT_TRUE(WaitUntil([&] { return HandPhotosToRunningInstance(
                                  InstanceSocketName(home), {}, why); },
                        std::chrono::seconds(60)))
      << why;
  const pid_t second = gui_test::StartProgram(
      {VELMORA_PROGRAM, kPhotos + "pairs/roofs1.jpg", kPhotos + "pairs/roofs2.jpg"}, env,
      home / "second.txt");
  ASSERT_GT(second, 0);
  ASSERT_EQ(0, WaitFor(second, std::chrono::seconds(20))) << ReadFile(home / "second.txt");
  EXPECT_TRUE(WaitUntil(
      [&] {
        const std::string text = log();
        return text.find("opening 2 names") != std::string::npos &&
               text.find("Images Load over") != std::string::npos;
      },
      std::chrono::seconds(60)))
      << log();
  kill(first, SIGTERM);
  EXPECT_NE(-1, WaitFor(first, std::chrono::seconds(10)));
}

}  // namespace
