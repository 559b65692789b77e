#include "settings/AppConfig.h"

#include <string>
#include <system_error>

#include <wx/log.h>

#include "settings/xml/XmlDocument.h"
#include "settings/xml/XmlError.h"
#include "shell/SafeFileWrite.h"

namespace fs = std::filesystem;

namespace {

wxString pathText(const fs::path& p) { return wxString::FromUTF8(p.string().c_str()); }

// The first free name of the form "<file>.bad", "<file>.bad1", ... beside the file.
fs::path freeBadName(const fs::path& path) {
  std::error_code ec;
  for (int i = 0; i < 1000; ++i) {
    fs::path candidate = path;
    candidate += i == 0 ? std::string(".bad") : ".bad" + std::to_string(i);
    if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  }
  return fs::path();
}

}  // namespace

AppConfig::AppConfig() = default;

AppConfig::~AppConfig() {
  if (m_path.empty()) return;
  try {
    Save(m_path);
  } catch (...) {
    // Save logs its own failures; nothing may leave a destructor.
  }
}

bool AppConfig::Load(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) Save(path);
  m_path = path;
  if (Read(path)) {
    m_written = Text();
    return true;
  }

  // Keep the unreadable file for the user, then start again from the defaults.
  fs::path bad = freeBadName(path);
  if (!bad.empty() && fs::is_regular_file(path, ec)) {
    fs::rename(path, bad, ec);
    if (ec)
      wxLogError("Could not keep the unreadable settings file as %s: %s", pathText(bad),
                 ec.message());
    else
      wxLogWarning("The unreadable settings file was kept as %s.", pathText(bad));
  }
  m_openConf = OpenConf();
  m_publishConf = PublishConf();
  m_savePanoConf = SavePanoConf();
  Save(path);
  return false;
}

bool AppConfig::Read(const fs::path& path) {
  // Read into fresh records, so that a file that fails half-way leaves nothing half-read.
  OpenConf open;
  PublishConf publish;
  SavePanoConf save;
  try {
    xml::XmlDocument doc;
    doc.LoadFile(path);
    xml::XmlElement root = doc.Root("Root");
    save.Load(root);
    open.Load(root);
    publish.ReadXml(root);
  } catch (const xml::XmlError& e) {
    wxLogError("The settings file %s could not be read (%s); the default settings are used.",
               pathText(path), e.what());
    return false;
  }
  m_openConf = open;
  m_publishConf = publish;
  m_savePanoConf = save;
  return true;
}

std::string AppConfig::Text() const {
  xml::XmlDocument doc;
  xml::XmlElement root = doc.NewRoot("Root");
  m_savePanoConf.Save(root);
  m_openConf.Save(root);
  m_publishConf.WriteXml(root);
  return doc.ToString();
}

bool AppConfig::Save(const fs::path& path) const {
  try {
    const std::string text = Text();
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    WriteFileReplacing(path, text);
    if (path == m_path) m_written = text;
  } catch (const std::exception& e) {
    wxLogError("The settings could not be saved: %s", e.what());
    return false;
  }
  return true;
}

bool AppConfig::SaveIfChanged() {
  if (m_path.empty()) return true;
  std::string text;
  try {
    text = Text();
  } catch (const std::exception& e) {
    wxLogError("The settings could not be saved: %s", e.what());
    return false;
  }
  // A failed write stays unwritten, so the next change tries again; logged once per change.
  if (text == m_written) return true;
  if (text == m_failed) return false;
  if (Save(m_path)) {
    m_failed.clear();
    return true;
  }
  m_failed = text;
  return false;
}
