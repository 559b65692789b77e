/*
 * Stages a crash report in a private folder, keeps its archive in the data folder and, when an
 * address is set, posts that archive with curl. The order of construction carries the design: the
 * staging base redirects TMPDIR, the toolkit's base then makes its folder there, and the
 * constructor's body puts TMPDIR back. Processing compresses first and uploads second, so a failed
 * upload still leaves the archive.
 */
#include "app/MyDebugReport.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "shell/AppPaths.h"
#include "platform/process.h"

namespace {

wxString withAction(wxString base) {
  if (base.empty()) return base;
  if (!base.EndsWith("/")) base += "/";
  return base + "action";
}

bool isWebAddress(const wxString& url) {
  return url.StartsWith("http://") || url.StartsWith("https://");
}

}  // namespace

namespace crash_report_detail {

StagingInPrivateFolder::StagingInPrivateFolder() {
  // Whether TMPDIR was set is kept apart from its value, so that restoring can unset it again
  // instead of leaving it set but empty.
  m_hadTmpdir = wxGetEnv("TMPDIR", &m_tmpdir);
  try {
    wxSetEnv("TMPDIR", wxString::FromUTF8(AppPaths::TempDir().string()));
  } catch (const std::exception& e) {
    // Without a private folder TMPDIR stays as it was, and the report is staged in the usual temp
    // folder.
    wxLogError("No private folder for the crash report: %s", e.what());
  }
}

void StagingInPrivateFolder::RestoreTempFolder() {
  if (m_hadTmpdir)
    wxSetEnv("TMPDIR", m_tmpdir);
  else
    wxUnsetEnv("TMPDIR");
}

}  // namespace crash_report_detail

wxString MyDebugReport::DefaultUploadUrl() { return VELMORA_CRASH_REPORT_URL; }

std::filesystem::path MyDebugReport::ReportsDir() { return AppPaths::DataDir() / "crash-reports"; }

MyDebugReport::MyDebugReport(const wxString& baseUrl)
    // The toolkit's own address is never used (DoProcess sends), but it may not be empty.
    : wxDebugReportUpload(baseUrl.empty() ? wxString("/") : baseUrl, "report:file", "action",
                          "curl"),
      m_uploadUrl(withAction(baseUrl)) {
  // The toolkit's folder exists by now, so child processes and other code get the real TMPDIR
  // back.
  RestoreTempFolder();
  const std::filesystem::path dir = ReportsDir();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, ec);
  SetCompressedFileDirectory(wxString::FromUTF8(dir.string()));
  // Remembered now because a failed Process() clears GetDirectory(), and the destructor needs the
  // path.
  m_staging = GetDirectory().utf8_string();
}

MyDebugReport::~MyDebugReport() {
  // A failed Process() leaves the staging files behind. The archive is kept in the data
  // folder, and a staging folder left here would keep the next report of this second from
  // being made.
  if (GetDirectory().empty() && !m_staging.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(m_staging, ec);
  }
}

bool MyDebugReport::DoProcess() {
  // The archive is always kept in the data folder, whatever the upload does.
  if (!wxDebugReportCompress::DoProcess()) return false;
  wxLogMessage("Crash report saved as %s", GetCompressedFileName());
  if (!HasUploadUrl()) return true;
  if (!isWebAddress(m_uploadUrl)) {
    wxLogError("The crash report address %s is not a web address; nothing was sent.", m_uploadUrl);
    return false;
  }

  // The server's answer goes to a file beside the archive: "x.zip" gives "x.reply".
  const std::filesystem::path reply =
      std::filesystem::path(GetCompressedFileName().utf8_string()).replace_extension(".reply");
  platform::ProcessOptions options;
  options.stdoutFile = reply;
  std::string error;
  const int rc = platform::runProcess(
      {m_curlPath.utf8_string(), "--silent", "--show-error", "--proto", "=http,https", "-F",
       "report:file=@" + GetCompressedFileName().utf8_string(), "--url", m_uploadUrl.utf8_string()},
      options, &error);
  wxArrayString lines;
  {
    // The inner scope closes the stream before the file is removed, which happens whether or not
    // curl succeeded.
    std::ifstream in(reply);
    for (std::string line; std::getline(in, line);) lines.Add(wxString::FromUTF8(line));
  }
  std::error_code ec;
  std::filesystem::remove(reply, ec);
  if (rc != 0) {
    wxLogError("Failed to upload the crash report (%s exit code %d). %s", m_curlPath, rc,
               wxString::FromUTF8(error));
    return false;
  }
  return OnServerReply(lines);
}

bool MyDebugReport::OnServerReply(const wxArrayString& reply) {
  if (reply.IsEmpty()) {
    wxLogError("Didn't receive the expected server reply.");
    return false;
  }
  wxString text("Server replied:\n");
  for (const wxString& line : reply) text << '\t' << line << '\n';
  wxLogMessage("%s", text);
  return true;
}
