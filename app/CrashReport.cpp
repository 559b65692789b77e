/*
 * Finds the plain reports left by the fatal-signal handler and offers them one at a time. Each
 * pending file is read, copied into a MyDebugReport and deleted before the preview opens, so a
 * refusal or a failed upload does not bring it back at the next start. The time shown comes from
 * the report's own text, not from the file.
 */
#include "app/CrashReport.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include <wx/datetime.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include "app/CrashSignal.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty text, which crashTime answers with the present time.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The crash's time as the handler wrote it ("time <seconds>"); now when it is missing.
wxDateTime crashTime(const std::string& text) {
  // The leading line end ties the match to the start of a line. The 6 skipped below are that line
  // end, the word and the space. The header stands before the log's end, so its time is met first.
  const std::size_t at = text.find("\ntime ");
  if (at != std::string::npos) {
    std::istringstream in(text.substr(at + 6));
    long long seconds = 0;
    if (in >> seconds && seconds > 0) return wxDateTime(static_cast<time_t>(seconds));
  }
  return wxDateTime::Now();
}

}  // namespace

std::vector<fs::path> PendingCrashReports(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code ec;
  // The length test asks for something between the two: "crash-.txt" has just the 6 + 4 characters
  // and is passed over. A ".part" file fails the suffix test.
  const std::string prefix = kCrashReportPrefix, suffix = kCrashReportSuffix;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code fileEc;
    if (name.size() > prefix.size() + suffix.size() && name.rfind(prefix, 0) == 0 &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
        it->is_regular_file(fileEc) && !it->is_symlink(fileEc))
      found.push_back(it->path());
  }
  // The names carry the time in seconds, so the file time orders them.
  std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
    // A time that cannot be read comes back as the smallest value, so that file sorts first.
    std::error_code ea, eb;
    return fs::last_write_time(a, ea) < fs::last_write_time(b, eb);
  });
  return found;
}

bool generateCrashReport(const fs::path& pending, const wxString& uploadUrl) {
  // Must come before the removal, since the crash time is taken from this text later.
  const std::string text = readText(pending);
  MyDebugReport report(uploadUrl);
  std::error_code ec;
  if (!report.IsOk()) {
    fs::remove(pending, ec);
    wxLogError("The crash report %s could not be prepared.", wxString::FromUTF8(pending.string()));
    return false;
  }
  // Copied as it is: the end of the log may be cut inside a character.
  report.AddFile(wxString::FromUTF8(pending.string()),
                 _("what the program was doing when it crashed"));
  fs::remove(pending, ec);  // offered once, whatever the answer
  const wxDateTime when = crashTime(text);
  report.AddText("timestamp.my", when.FormatISODate() + " " + when.FormatISOTime(),
                 _("timestamp of this report"));

  wxDebugReportPreviewStd preview;
  if (!preview.Show(report)) return false;  // declined: the report goes with the object
  if (!report.Process()) return false;
  if (report.HasUploadUrl()) {
    wxLogMessage("Report successfully uploaded.");
  } else {
    wxMessageBox(wxString::Format(_("The crash report was saved as %s"),
                                  report.GetCompressedFileName()),
                 _("Quillmere Velmora"), wxOK | wxICON_INFORMATION);
  }
  return true;
}

void OfferPendingCrashReports() {
  // The result is ignored: declining one report still leads to the next.
  for (const fs::path& pending : PendingCrashReports()) generateCrashReport(pending);
}
