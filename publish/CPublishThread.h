// Writes a virtual tour in the background: the tour folder with a blank index page, the Flash
// part (page, scrambled tour XML, viewer files, sound, panorama as JPEG) and the HTML5 part,
// each when selected. Each part is written aside; only when every part is complete are they
// moved into the tour folder together, so a failed part, or a file that cannot be replaced,
// leaves the whole earlier tour as it was; while the progress worker is held, the parts wait
// before they move in. A tour that another publish put into the folder meanwhile is not
// replaced. Progress goes to the progress worker;
// the end is 100, then either code 1013 with the tour folder (everything was written) or one
// message naming what failed.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/thread.h>

#include "shell/AppPaths.h"
#include "settings/PublishConf.h"
#include "shell/ProgressWapper.h"
#include "publish/TourFolders.h"

namespace platform {
class HeldFile;
}
class ProgressThrdExt;
class wxEvtHandler;

class CPublishThread : public wxThread {
 public:
  // Keeps its own copy of the settings. The viewer files come from resourcesDir.
  CPublishThread(const PublishConf& settings, ProgressThrdExt* worker,
                 std::filesystem::path resourcesDir = AppPaths::ResourcesDir());
  ~CPublishThread() override;

  // Publishing threads whose object still exists (a detached one deletes itself when its
  // body returns); whoever receives their events waits for 0 before it goes away.
  static int LiveCount();

  // The thread body; public so that a test can run it on a thread of its own choosing.
  ExitCode Entry() override;

  bool WriteIndexPage();
  bool PublishFlash(const PublishConf& settings, ProgressWapper& share);
  bool WriteTourXml(const PublishConf& settings);
  bool PublishHtml5(const PublishConf& settings, ProgressWapper& share);

  // Scrambles the file in place; false (and the file as it was) when it is missing or cannot
  // be read or replaced whole, with why when asked.
  static bool CryptConfigFile(const std::filesystem::path& path, std::string* why = nullptr);

  // A tour name names a folder and the files in it: exactly one path component.
  static bool IsValidTourName(const wxString& name);
  // The folder a tour goes into: its name in the publish folder.
  static std::filesystem::path TourFolder(const wxString& publishDir, const wxString& name);
  // The text of a string literal in a page script: quotes and backslashes escaped, and "<"
  // written so that no "</script>" can end the script early.
  static std::string EscapeForScript(const std::string& utf8);
  static std::string IndexPageText();
  static std::string FlashPageText(int viewWidth, int viewHeight, const std::string& configXml);
  // The tour XML before it is scrambled.
  static std::string TourXmlText(const PublishConf& settings);

 private:
  bool MakeTourFolder();
  // Writes the selected kinds; a tour folder it made stays only when something landed in it.
  void WriteTour();
  // Makes a staging folder for the tour kind (the index page's for "tour") in dir and adds it to
  // staged, bound for its place; the staging folder goes when the tour is done.
  bool StageKind(const char* kind, std::filesystem::path& dir, std::vector<tour_folders::StagedPart>& staged);
  // Writes one tour kind into a staging folder (dir points at it meanwhile) and adds it to
  // ready when it is complete.
  bool PublishKind(const char* kind, std::filesystem::path& dir, int start, int width,
                   std::vector<tour_folders::StagedPart>& ready, const std::function<bool(ProgressWapper&)>& write);
  bool Step(ProgressWapper& share, double value);
  void Fail(const std::string& what);
  void Finish();

  PublishConf conf;
  std::filesystem::path tourDir;
  std::filesystem::path flashDir;
  std::filesystem::path html5Dir;
  wxEvtHandler* eventSink;
  std::unique_ptr<ProgressWapper> progress;

  ProgressThrdExt* m_worker;
  std::filesystem::path m_resourcesDir;
  std::vector<std::string> m_failures;
  std::vector<std::string> m_notices;  // earlier publishes' files set aside
  bool m_cancelled = false;
  bool m_madeTourDir = false;
  bool m_keptEarlier = false;  // a failed publish left the earlier tour in place
  std::filesystem::path m_stagingDir;  // while a kind is written: where, and where it goes
  std::filesystem::path m_finalDir;
  std::filesystem::path m_indexDir;             // where the index page goes meanwhile
  std::vector<std::filesystem::path> m_stagings;  // the staging folders of this tour
  // The panorama, opened once for the whole tour: every part shows the same picture, whatever
  // is saved over its name meanwhile.
  std::unique_ptr<platform::HeldFile> m_pano;
};
