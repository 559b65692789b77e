#include "ui/MenuShortcut.h"

#include <memory>

#include <wx/accel.h>
#include <wx/event.h>
#include <wx/frame.h>
#include <wx/menu.h>

namespace ui {

namespace {

constexpr int kModifiers = wxMOD_ALT | wxMOD_CONTROL | wxMOD_SHIFT;

// The key as an accelerator names it: letters in capitals; the character event of Ctrl with a
// letter carries the control code 1 to 26. A key-down event names the key itself: there 8, 9
// and 13 are Backspace, Tab and Enter, not Ctrl+H, I and M.
int AcceleratorKey(const wxKeyEvent& event) {
  int key = event.GetKeyCode();
  if (event.GetEventType() == wxEVT_CHAR && event.ControlDown() && key >= 1 && key <= 26) key += 'A' - 1;
  if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
  return key;
}

bool MenuHasShortcut(const wxMenu& menu, int key, int modifiers) {
  for (const wxMenuItem* item : menu.GetMenuItems()) {
    if (const wxMenu* sub = item->GetSubMenu()) {
      if (MenuHasShortcut(*sub, key, modifiers)) return true;
      continue;
    }
    const std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
    if (!accel || !accel->IsOk()) continue;
    int accelKey = accel->GetKeyCode();
    if (accelKey >= 'a' && accelKey <= 'z') accelKey -= 'a' - 'A';
    if (accelKey == key && (accel->GetFlags() & kModifiers) == modifiers) return true;
  }
  return false;
}

}  // namespace

bool IsMenuShortcut(const wxKeyEvent& event, const wxWindow* window) {
  const auto* frame = window ? wxDynamicCast(wxGetTopLevelParent(const_cast<wxWindow*>(window)),
                                             wxFrame)
                             : nullptr;
  const wxMenuBar* bar = frame ? frame->GetMenuBar() : nullptr;
  if (!bar) return false;
  const int key = AcceleratorKey(event);
  const int modifiers = event.GetModifiers() & kModifiers;
  for (size_t i = 0; i < bar->GetMenuCount(); ++i)
    if (MenuHasShortcut(*bar->GetMenu(i), key, modifiers)) return true;
  return false;
}

void ConsumeAllButMenuShortcuts(wxKeyEvent& event) {
  if (IsMenuShortcut(event, wxDynamicCast(event.GetEventObject(), wxWindow))) event.Skip();
}

}  // namespace ui
