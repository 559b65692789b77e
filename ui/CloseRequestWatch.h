// The close box of a top-level window that a modal dialog has disabled: the toolkit drops such
// a request without a word, so a window that must hear it (the main frame while a job's
// progress dialog is up) asks for it here.
#pragma once

#include <functional>

class wxTopLevelWindow;

namespace ui {

// From now on, a close request to the window while it is disabled goes to onRequest, called
// later from the event loop (never from inside the toolkit's event dispatch), instead of
// being dropped. While the window is enabled, closing works as before. Lives as long as the
// window's native widget; false when the toolkit offers no way to watch.
bool WatchCloseWhileDisabled(wxTopLevelWindow* window, std::function<void()> onRequest);

}  // namespace ui
