/*
 * Collects the crash context and a timestamp into a report, then processes it by one of two
 * routes. Off the GUI thread it is processed without asking; on that thread the user must first
 * agree in a preview.
 */
#include "app/main/CrashReport.h"

#include <wx/datetime.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

#include "app/main/MyDebugReport.h"

void generateCrashReport(wxDebugReport::Context ctx) {
  MyDebugReport report;
  report.AddAll(ctx);

  const wxDateTime now = wxDateTime::Now();
  const wxFileName stamp(report.GetDirectory(), "timestamp.my");
  // If the file cannot be opened, the report goes on without its timestamp.
  wxFFile file(stamp.GetFullPath(), "w");
  if (file.IsOpened()) {
    file.Write(now.FormatISODate() + " " + now.FormatISOTime());
    file.Close();
    // AddFile takes a name relative to the report's folder, which is why the file was created
    // there.
    report.AddFile(stamp.GetFullName(), "timestamp of this report");
  }

  // Windows belong to the GUI thread: a crash elsewhere is kept for later, not shown.
  if (!wxIsMainThread()) {
    if (report.Process())
      wxLogError("The program crashed; the report was saved as %s",
                 report.GetCompressedFileName());
    return;
  }
  wxDebugReportPreviewStd preview;
  // Declining the preview ends here, before Process(), so nothing is archived or sent.
  if (!preview.Show(report)) return;
  if (report.Process()) {
    if (report.HasUploadUrl()) {
      wxLogMessage("Report successfully uploaded.");
    } else {
      wxMessageBox(wxString::Format(_("The crash report was saved as %s"),
                                    report.GetCompressedFileName()),
                   _("Quillmere Velmora"), wxOK | wxICON_INFORMATION);
    }
  }
}
