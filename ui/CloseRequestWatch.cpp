#include "ui/CloseRequestWatch.h"

#include <dlfcn.h>

#include <utility>

#include <wx/toplevel.h>

namespace ui {

namespace {

// The few pieces of GTK 3 and GObject used here, looked up in the libraries the toolkit has
// loaded: a GDK event starts with its type, and a close request is GDK_DELETE (0). GTK emits
// the generic "event" signal before "delete-event", where the toolkit drops the request of a
// disabled window.
constexpr int kGdkDelete = 0;
using GCallback = void (*)();
using GClosureNotify = void (*)(void* data, void* closure);
using SignalConnect = unsigned long (*)(void* instance, const char* signal, GCallback handler,
                                        void* data, GClosureNotify destroy, int flags);

struct Watch {
  wxTopLevelWindow* window;
  std::function<void()> onRequest;
};

int OnEvent(void* /*widget*/, const int* event, void* data) {
  const auto* watch = static_cast<const Watch*>(data);
  wxTopLevelWindow* window = watch->window;
  if (!event || *event != kGdkDelete || window->IsEnabled() || window->IsBeingDeleted()) return 0;
  window->CallAfter(watch->onRequest);
  return 1;
}

void Release(void* data, void* /*closure*/) { delete static_cast<Watch*>(data); }

}  // namespace

bool WatchCloseWhileDisabled(wxTopLevelWindow* window, std::function<void()> onRequest) {
#ifdef __WXGTK__
  static const auto connect =
      reinterpret_cast<SignalConnect>(dlsym(RTLD_DEFAULT, "g_signal_connect_data"));
  void* widget = window ? static_cast<void*>(window->GetHandle()) : nullptr;
  if (!connect || !widget || !onRequest) return false;
  connect(widget, "event", reinterpret_cast<GCallback>(&OnEvent),
          new Watch{window, std::move(onRequest)}, &Release, 0);
  return true;
#else
  (void)window;
  (void)onRequest;
  return false;
#endif
}

}  // namespace ui
