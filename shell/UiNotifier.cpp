#include "shell/UiNotifier.h"

#include <cstdio>
#include <mutex>

#include <wx/app.h>
#include <wx/msgdlg.h>

namespace {

std::mutex g_sinkLock;
UiNotifier::Sink g_sink;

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

void UiNotifier::Show(const std::string& message) {
  Sink sink;
  {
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
