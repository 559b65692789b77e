/*
 * Hands a message to the first taker: the calling thread's innermost capture, then the shared
 * sink, then a message box. The capture pointer is thread-local and needs no lock; the shared sink
 * is guarded by g_sinkLock.
 */
#include "shell/UiNotifier.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include <wx/app.h>
#include <wx/msgdlg.h>

namespace {

std::mutex g_sinkLock;
UiNotifier::Sink g_sink;
thread_local UiNotifier::ThreadCapture* t_capture = nullptr;

void showBox(const std::string& message) {
  wxApp* app = wxTheApp;
  if (!app) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return;
  }
  const wxString text = wxString::FromUTF8(message);
  app->CallAfter([text] {
    const wxString caption = wxTheApp ? wxTheApp->GetAppDisplayName() : wxString();
    wxMessageBox(text, caption, wxOK, nullptr);
  });
}

}  // namespace

UiNotifier::ThreadCapture::ThreadCapture(Sink sink) : m_sink(std::move(sink)), m_outer(t_capture) { t_capture = this; }

// Captures nest as a stack, so they must end in reverse order on the thread that made them.
UiNotifier::ThreadCapture::~ThreadCapture() { t_capture = m_outer; }

void UiNotifier::Show(const std::string& message) {
  if (t_capture && t_capture->m_sink) {
    t_capture->m_sink(message);
    return;
  }
  Sink sink;
  {
    // Copied out so that the sink runs unlocked and may itself call SetSink without deadlock.
    std::lock_guard<std::mutex> lock(g_sinkLock);
    sink = g_sink;
  }
  if (sink)
    sink(message);
  else
    showBox(message);
}

UiNotifier::Sink UiNotifier::SetSink(Sink sink) {
  std::lock_guard<std::mutex> lock(g_sinkLock);
  Sink previous = std::move(g_sink);
  g_sink = std::move(sink);
  return previous;
}
