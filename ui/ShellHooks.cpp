/*
 * Every door first looks for an installed hook and, if there is one, returns its answer without
 * touching the desktop; otherwise it runs the real dialog or launch. The hooks are shared by the
 * whole program, so whoever installs one should put the returned one back.
 */
#include "ui/ShellHooks.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include "platform/process.h"

namespace ui {
namespace {

// Hooks are set and used on the GUI thread only.
FileDialogHook g_fileHook;
DirDialogHook g_dirHook;
OpenHook g_browserHook;
OpenHook g_folderHook;

// The old hook is moved out before the slot is overwritten, so it can be handed back intact.
template <class T>
T swapHook(T& slot, T hook) {
  T previous = std::move(slot);
  slot = std::move(hook);
  return previous;
}

}  // namespace

FileDialogAnswer ShowFileDialog(wxFileDialog& dialog) {
  if (g_fileHook) return g_fileHook(dialog);
  FileDialogAnswer answer;
  answer.id = dialog.ShowModal();
  if (answer.id == wxID_OK) {
    // A dialog with wxFD_MULTIPLE must be read with GetPaths; GetPath serves single choice. After
    // a cancel, paths stays empty.
    if (dialog.HasFlag(wxFD_MULTIPLE))
      dialog.GetPaths(answer.paths);
    else
      answer.paths.Add(dialog.GetPath());
  }
  return answer;
}

FileDialogAnswer ShowDirDialog(wxDirDialog& dialog) {
  if (g_dirHook) return g_dirHook(dialog);
  FileDialogAnswer answer;
  answer.id = dialog.ShowModal();
  if (answer.id == wxID_OK) answer.paths.Add(dialog.GetPath());
  return answer;
}

bool OpenUrl(const wxString& url) {
  if (g_browserHook) return g_browserHook(url);
  return wxLaunchDefaultBrowser(url);
}

bool OpenFolder(const wxString& folder) {
  if (g_folderHook) return g_folderHook(folder);
  if (!wxFileName::DirExists(folder)) return false;
  // A path that looks like an option must not reach xdg-open as one.
  const wxString absolute = wxFileName::DirName(folder).GetAbsolutePath();
  // The absolute path starts with a slash: with /tmp as current folder, "-x" becomes a path under
  // /tmp.
  return platform::startProcess({"/usr/bin/xdg-open", absolute.utf8_string()});
}

FileDialogHook SetFileDialogHook(FileDialogHook hook) { return swapHook(g_fileHook, std::move(hook)); }
DirDialogHook SetDirDialogHook(DirDialogHook hook) { return swapHook(g_dirHook, std::move(hook)); }
OpenHook SetBrowserHook(OpenHook hook) { return swapHook(g_browserHook, std::move(hook)); }
OpenHook SetFolderOpenerHook(OpenHook hook) { return swapHook(g_folderHook, std::move(hook)); }

}  // namespace ui
