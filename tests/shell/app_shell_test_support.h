// Helpers of the application-shell tests: a window-free toolkit, an event pump for the main
// thread, captured log lines and a private folder per test.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

namespace app_test {

// Ends the toolkit after the last test, before the program's statics go: its modules then
// free what they hold (image, animation and text handlers).
class WxEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    delete init_;
    init_ = nullptr;
  }

 private:
  wxInitializer* init_ = new wxInitializer();
};

// The toolkit's console application, created once on the main thread; no display is needed.
inline void EnsureWx() {
  static const bool started = [] {
    ::testing::AddGlobalTestEnvironment(new WxEnvironment);  // gtest owns it
    return true;
  }();
  (void)started;
}

// Processes pending events on this (the main) thread until the condition holds.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // A console application is no wxApp: wxTheApp's downcast would be undefined.
    if (wxAppConsole* app = wxAppConsole::GetInstance()) app->ProcessPendingEvents();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Collects the lines logged on the main thread while it lives.
class LogCapture : public wxLog {
 public:
  LogCapture() : m_previous(wxLog::SetActiveTarget(this)) {}
  ~LogCapture() override { wxLog::SetActiveTarget(m_previous); }
  std::vector<std::string> lines;

 protected:
  void DoLogTextAtLevel(wxLogLevel, const wxString& msg) override {
    lines.push_back(msg.utf8_string());
  }

 private:
  wxLog* m_previous;
};

// A fresh private folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string templ = (std::filesystem::temp_directory_path() / "appshell-XXXXXX").string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) m_path = buf.data();
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

}  // namespace app_test
