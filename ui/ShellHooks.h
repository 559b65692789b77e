// The program's doors to the desktop: the web browser, the file manager and the file and folder
// choosers. Each goes through a replaceable hook, so tests answer them without a desktop.
#pragma once

#include <functional>

#include <wx/arrstr.h>
#include <wx/string.h>

class wxFileDialog;
class wxDirDialog;

namespace ui {

// A file dialog's answer: wxID_OK with the chosen paths, or wxID_CANCEL.
struct FileDialogAnswer {
  int id = wxID_CANCEL;
  wxArrayString paths;
};
using FileDialogHook = std::function<FileDialogAnswer(wxFileDialog&)>;
using DirDialogHook = std::function<FileDialogAnswer(wxDirDialog&)>;
// True when the page or folder was handed to the desktop.
using OpenHook = std::function<bool(const wxString&)>;

// Shows the dialog modally (or asks the hook) and returns the answer; paths holds one entry
// for a single choice.
FileDialogAnswer ShowFileDialog(wxFileDialog& dialog);
FileDialogAnswer ShowDirDialog(wxDirDialog& dialog);
// The default browser; the result is the launch's.
bool OpenUrl(const wxString& url);
// The desktop's file manager on an existing folder (xdg-open, no shell); false otherwise.
bool OpenFolder(const wxString& folder);

// Each setter returns the previous hook; an empty hook restores the real desktop.
FileDialogHook SetFileDialogHook(FileDialogHook hook);
DirDialogHook SetDirDialogHook(DirDialogHook hook);
OpenHook SetBrowserHook(OpenHook hook);
OpenHook SetFolderOpenerHook(OpenHook hook);

}  // namespace ui
