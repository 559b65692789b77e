// The program's crash report: compressed into the data folder's "crash-reports" and, when an
// upload address is set, sent there with /usr/bin/curl (an argument vector, no shell).
#pragma once

#include <wx/arrstr.h>
#include <wx/debugrpt.h>

class MyDebugReport : public wxDebugReportUpload {
 public:
  // The address the build sets; empty by default.
  static wxString DefaultUploadUrl();

  explicit MyDebugReport(const wxString& baseUrl = DefaultUploadUrl());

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
};
