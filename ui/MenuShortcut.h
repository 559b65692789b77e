// Windows that use no keys (or only a few) must still let the menu's shortcuts through: under
// GTK the window with the focus sees a key before the menu accelerators do, so a canvas that
// swallowed every key would switch off Ctrl+F5 and the rest while the pointer rests on it.
#pragma once

class wxKeyEvent;
class wxWindow;

namespace ui {

// True when the key with its modifiers is the accelerator of an item in the menu bar of the
// frame that holds window (a key-down event, or the character event of such a key).
bool IsMenuShortcut(const wxKeyEvent& event, const wxWindow* window);

// A key handler for windows that act on no key: the menu's shortcuts go on to the menu, every
// other key is consumed.
void ConsumeAllButMenuShortcuts(wxKeyEvent& event);

}  // namespace ui
