// The program's crash report: staged in the run's private folder, compressed into the data
// folder's "crash-reports" and, when an upload address is set, sent there with /usr/bin/curl
// (an argument vector, no shell).
#pragma once

#include <filesystem>

#include <wx/arrstr.h>
#include <wx/debugrpt.h>
#include <wx/string.h>

namespace crash_report_detail {
// The toolkit makes a report's staging folder in the system's temp folder ($TMPDIR, else
// /tmp) when the report is constructed: constructed first, this points it at the run's private
// folder, which goes with the run (and with the next start's clean-up after a kill).
class StagingInPrivateFolder {
 protected:
  StagingInPrivateFolder();
  void RestoreTempFolder();

 private:
  bool m_hadTmpdir = false;
  wxString m_tmpdir;
};
}  // namespace crash_report_detail

class MyDebugReport : private crash_report_detail::StagingInPrivateFolder,
                      public wxDebugReportUpload {
 public:
  // The address the build sets; empty by default.
  static wxString DefaultUploadUrl();
  // The data folder's "crash-reports": the reports a crash wrote and the archives kept.
  static std::filesystem::path ReportsDir();

  explicit MyDebugReport(const wxString& baseUrl = DefaultUploadUrl());
  ~MyDebugReport() override;

  bool HasUploadUrl() const { return !m_uploadUrl.empty(); }
  // The base address with "/" and the action appended; empty without an upload address.
  const wxString& GetUploadUrl() const { return m_uploadUrl; }
  // Replaces the curl path (tests only).
  void SetCurlPath(const wxString& path) { m_curlPath = path; }

 protected:
  bool DoProcess() override;
  bool OnServerReply(const wxArrayString& reply) override;

 private:
  wxString m_uploadUrl;
  wxString m_curlPath = "/usr/bin/curl";
  std::filesystem::path m_staging;  // the toolkit's folder, which it forgets when processing fails
};
