#include "publish/CPublishThread.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <climits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <wx/event.h>
#include <wx/image.h>
#include <wx/log.h>

#include "platform/held_file.h"
#include "shell/MakerSite.h"
#include "shell/ProgressThrdExt.h"
#include "shell/SafeFileWrite.h"
#include "publish/CPubHtml5.h"
#include "publish/Html5PublishParams.h"
#include "publish/ImageSave.h"
#include "publish/PublishMessages.h"
#include "publish/SceneJpeg.h"
#include "publish/TourFolders.h"
#include "publish/TourNames.h"
#include "shell/Task.h"
#include "shell/UiNotifier.h"
#include "shell/events/qvCommonEvent.h"
#include "settings/xml/XmlDocument.h"
#include "settings/xml/XmlValue.h"
#include "publish/MyCryptoop.h"

namespace fs = std::filesystem;

namespace {

std::atomic<int> g_liveThreads{0};

const char* const kInvalidPath = PublishMessages::kInvalidPath;
// The staging name of the tour folder's own files (the index page).
const char* const kTourPart = "tour";
// Where the progress stands once every part is written aside.
constexpr int kWrittenPercent = 98;

fs::path toPath(const wxString& s) { return fs::path(s.utf8_string()); }

std::string quoted(const fs::path& p) { return "\"" + p.string() + "\""; }

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::string::size_type at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Files are replaced whole through a temporary file, so a link planted at the name is replaced
// rather than followed, and a failed write leaves the old file. A web server must read them.
void writeFile(const fs::path& path, const std::string& bytes) {
  WriteFileReplacing(path, bytes, FileMode::Plain);
}

void copyFile(const fs::path& from, const fs::path& to) {
  try {
    CopyFileReplacing(from, to, FileMode::Plain);
  } catch (const std::exception& e) {
    throw std::runtime_error("cannot copy " + quoted(from) + " to " + quoted(to) + ": " + e.what());
  }
}

// The publish folder is the user's choice and may well be reached through a link; the folders
// of the tour itself are not (tour_folders).
bool makePublishFolder(const fs::path& dir, std::string* error) {
  std::error_code ec;
  fs::create_directories(dir, ec);  // mkdir's default mode, less the umask
  std::error_code statError;
  if (fs::is_directory(dir, statError)) return true;
  if (!ec) ec = statError;
  *error = "cannot make the folder " + quoted(dir) + (ec ? ": " + ec.message() : std::string());
  return false;
}

// Removes the staging folders of a tour with everything in them when it is done, moved in or not.
class StagingCleanup {
 public:
  explicit StagingCleanup(std::vector<fs::path>& dirs) : m_dirs(dirs) {}
  ~StagingCleanup() {
    for (const fs::path& dir : m_dirs) tour_folders::RemoveOwnFolder(dir);
    m_dirs.clear();
  }
  StagingCleanup(const StagingCleanup&) = delete;
  StagingCleanup& operator=(const StagingCleanup&) = delete;

 private:
  std::vector<fs::path>& m_dirs;
};

// The end of a successful tour, queued behind the last percentage on the progress worker so
// that the dialog has closed before the folder opens.
class OpenFolderTask : public Task {
 public:
  OpenFolderTask(wxEvtHandler* sink, wxString folder) : m_sink(sink), m_folder(std::move(folder)) {}
  void Run() override {
    qvCommonEvent event(qvEVENT_OPEN_FOLDER, -1);
    event.SetString(m_folder);
    wxQueueEvent(m_sink, event.Clone());
  }

 private:
  wxEvtHandler* m_sink;
  wxString m_folder;
};

}  // namespace

CPublishThread::CPublishThread(const PublishConf& settings, ProgressThrdExt* worker,
                               fs::path resourcesDir)
    : wxThread(wxTHREAD_DETACHED),
      conf(settings),
      eventSink(worker ? worker->GetSink() : nullptr),
      progress(std::make_unique<ProgressWapper>(worker, 0, 100)),
      m_worker(worker),
      m_resourcesDir(std::move(resourcesDir)) {
  ++g_liveThreads;
}

CPublishThread::~CPublishThread() { --g_liveThreads; }

int CPublishThread::LiveCount() { return g_liveThreads.load(); }

bool CPublishThread::IsValidTourName(const wxString& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Every file the tour writes must be a name the system can make.
  if (longestTourFileName(name.utf8_string()) > NAME_MAX) return false;
  for (wxUniChar c : name) {
    wxUint32 v = c.GetValue();
    if (v < 0x20 || (v >= 0x7f && v <= 0x9f) || v == '/' || v == '\\') return false;
  }
  return true;
}

fs::path CPublishThread::TourFolder(const wxString& publishDir, const wxString& name) {
  return toPath(publishDir) / toPath(name);
}

std::string CPublishThread::EscapeForScript(const std::string& utf8) {
  std::string out;
  for (char c : utf8) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\'': out += "\\'"; break;
      case '<': out += "\\u003C"; break;
      default: out += c;
    }
  }
  return out;
}

std::string CPublishThread::IndexPageText() {
  return "<html>\n"
         "<head>\n"
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n"
         "<title>Virtual Tour Created By Lumaroth</title>\n"
         "</head>\n"
         "<body leftMargin=\"0\" topMargin=\"0\" rightMargin=\"0\" bottomMargin=\"0\">\n"
         "</body>\n"
         "</html>\n";
}

std::string CPublishThread::FlashPageText(int viewWidth, int viewHeight,
                                          const std::string& configXml) {
  std::string head = IndexPageText();
  head.erase(head.find("</body>"));  // the first six lines
  std::string page =
      head +
      "<script type=\"text/javascript\" src=\"swfObject.js\"></script> \n"
      " <div id=\"flashcontent\"> \n"
      " To view virtual tour properly, Flash Player 9.0.28 or later version is needed. \n"
      " Please download the latest version of <a href=\"" + MakerSite::SupportUrl() +
      "\" target=\"_blank\">Flash Player</a> and install it on your computer.\n"
      " </div> \n"
      " \n"
      " <script type=\"text/javascript\"> \n"
      " var so = new SWFObject(\"PanoViewer.swf\", \"sotester\", \"<!-%%VIEW_WIDTH%%->\", "
      "\"<!-%%VIEW_HEIGHT%%->\", \"9.0.0\"); \n"
      " so.addParam(\"allowNetworking\", \"all\"); \n"
      // "always" would let a movie from any domain script this page.
      " so.addParam(\"allowScriptAccess\", \"sameDomain\"); \n"
      " so.addParam(\"allowFullScreen\", \"true\"); \n"
      " so.addParam(\"scale\", \"noscale\"); \n"
      " so.addVariable(\"configFileSize\", \"1\"); \n"
      " so.addVariable(\"zipResSize\", \"\"); \n"
      " so.addVariable(\"sceneFilesSize\", \"\"); \n"
      " so.addVariable(\"base\", \"./\"); \n"
      " so.addVariable(\"iniFile\", \"<!-%%CONFIG_XML%%->\"); \n"
      " so.addVariable(\"swfFile\", \"\"); \n"
      " so.addVariable(\"href\", location.href); \n"
      " so.write(\"flashcontent\"); \n"
      " </script></body>\n"
      "</html>\n";
  page = replaceAll(page, "<!-%%VIEW_WIDTH%%->", std::to_string(viewWidth));
  page = replaceAll(page, "<!-%%VIEW_HEIGHT%%->", std::to_string(viewHeight));
  return replaceAll(page, "<!-%%CONFIG_XML%%->", EscapeForScript(configXml));
}

std::string CPublishThread::TourXmlText(const PublishConf& s) {
  xml::XmlDocument doc;
  xml::XmlElement scene = doc.NewRoot("Root").AppendChild("Scene");
  doc.SetDeclaration("1.0", "UTF-8");
  const bool sound = !s.SoundFn.empty() && s.Sound2Flash;
  const std::string name = s.PublishName.utf8_string();
  scene.AppendTextChild("sound", sound ? toPath(s.SoundFn).filename().string() : std::string());
  scene.AppendTextChild("name", name);
  scene.AppendTextChild("PanoType", s.PanoType == 1 ? "0" : "1");
  const std::pair<const char*, double> angles[] = {
      {"pan", s.PanInit},    {"tilt", s.TiltInit},   {"fov", s.FovInit},
      {"maxPan", s.PanMax},  {"minPan", s.PanMin},   {"maxTilt", s.TiltMax},
      {"minTilt", s.TiltMin}, {"maxFov", s.FovMax},  {"minFov", s.FovMin}};
  for (const auto& [element, value] : angles) scene.AppendTextChild(element, xml::FormatG(value));
  scene.AppendTextChild("speed", "10");
  scene.AppendTextChild("path", "scene/" + name + ".jpg");
  scene.AppendTextChild("hfov", "360");
  return doc.ToString();
}

bool CPublishThread::CryptConfigFile(const fs::path& path, std::string* why) {
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    wxLogMessage("Create config fail. flash");
    return false;
  }
  // The rename below would replace a file that its owner made read-only.
  if (::access(path.c_str(), W_OK) != 0) {
    wxLogMessage("Cannot scramble %s: the file is not writable", path.string());
    return false;
  }
  try {
    std::string plain = ReadWholeFile(path);
    if (plain.size() > static_cast<std::size_t>(INT_MAX))
      throw std::runtime_error(path.string() + " is too large");
    std::string scrambled(plain.size(), '\0');
    MyCryptoop().Crypt(reinterpret_cast<const unsigned char*>(plain.data()),
                       reinterpret_cast<unsigned char*>(scrambled.data()),
                       static_cast<std::int32_t>(plain.size()));
    writeFile(path, scrambled);
  } catch (const std::exception& e) {
    wxLogMessage("Cannot scramble the tour XML: %s", e.what());
    if (why) *why = e.what();
    return false;
  }
  return true;
}

void CPublishThread::Fail(const std::string& what) {
  // The user knows the folder the files were meant for, not the staging folder.
  const std::string text =
      m_stagingDir.empty() ? what : replaceAll(what, m_stagingDir.string(), m_finalDir.string());
  wxLogMessage("Publishing: %s", wxString::FromUTF8(text));
  m_failures.push_back(text);
}

bool CPublishThread::Step(ProgressWapper& share, double value) {
  if (!share.Update(value)) m_cancelled = true;
  return !m_cancelled;
}

bool CPublishThread::MakeTourFolder() {
  const fs::path publishDir = toPath(conf.PublishDir);
  std::string error;
  if (publishDir.empty()) {
    Fail("no publish folder is set");
    return false;
  }
  if (!makePublishFolder(publishDir, &error)) {
    Fail(error);
    return false;
  }
  tourDir = TourFolder(conf.PublishDir, conf.PublishName);
  std::error_code ec;
  m_madeTourDir = !fs::exists(fs::symlink_status(tourDir, ec));
  // A link planted at the tour's name would carry the tour elsewhere.
  error = tour_folders::MakeFolder(tourDir);
  if (!error.empty()) {
    m_madeTourDir = false;
    Fail(error);
    return false;
  }
  return true;
}

bool CPublishThread::StageKind(const char* kind, fs::path& dir, std::vector<tour_folders::StagedPart>& staged) {
  const bool own = std::string(kind) == kTourPart;
  const fs::path final = own ? tourDir : tourDir / kind;
  std::error_code ec;
  if (!own && fs::exists(fs::symlink_status(final, ec))) {
    const std::string problem = tour_folders::FolderProblem(final);
    if (!problem.empty()) {
      Fail(problem);
      return false;
    }
  }
  tour_folders::RemoveStaleStagingFolders(tourDir, kind);
  try {
    dir = tour_folders::MakeStagingFolder(tourDir, kind);
  } catch (const std::exception& e) {
    dir = final;
    Fail(e.what());
    return false;
  }
  m_stagings.push_back(dir);
  staged.push_back({dir, final});
  return true;
}

bool CPublishThread::PublishKind(const char* kind, fs::path& dir, int start, int width,
                                 std::vector<tour_folders::StagedPart>& ready,
                                 const std::function<bool(ProgressWapper&)>& write) {
  std::vector<tour_folders::StagedPart> staged;
  if (!StageKind(kind, dir, staged)) return false;
  m_stagingDir = staged.front().staged;
  m_finalDir = staged.front().target;
  ProgressWapper share(m_worker, 0, 100);
  share.SetSubRange(*progress, start, start + width);
  bool written = false;
  try {
    written = write(share) && !m_cancelled;
  } catch (const std::exception& e) {
    written = false;
    Fail(e.what());
  }
  m_stagingDir.clear();
  m_finalDir.clear();
  dir = staged.front().target;
  if (written) ready.push_back(staged.front());
  return written;
}

void CPublishThread::WriteTour() {
  if (!MakeTourFolder()) return;
  // What publishes killed on the way left here goes first, whatever kinds this one writes.
  tour_folders::RemoveStaleStagingFolders(tourDir);
  m_pano = std::make_unique<platform::HeldFile>(toPath(conf.PanoFileName));
  // A publish into this folder that was cut short in the middle of its moves is undone first,
  // so that the tour replaced now is a whole one. Another publish that holds the folder is
  // waited for until the user cancels.
  // The user is told at once who holds the folder, and may wait or cancel.
  bool told = false;
  const tour_folders::KeepWaiting keepWaiting = [this, &told](const std::string& holder) {
    if (!told) {
      told = true;
      wxLogMessage("Publishing: %s", wxString::FromUTF8(holder));
      std::string line = holder;
      if (!line.empty()) line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
      UiNotifier::Show(std::string(PublishMessages::kFolderHeld) + "\n" + line + ".");
    }
    return !(m_worker && m_worker->m_bCancel);
  };
  try {
    for (std::string& notice : tour_folders::UndoInterruptedReplacements(tourDir, keepWaiting))
      m_notices.push_back(std::move(notice));
  } catch (const std::exception& e) {
    Fail(e.what());
    return;
  }
  // What the user agreed to replace: a tour that another publish puts there meanwhile is not.
  const tour_folders::TourState found = tour_folders::TourStateOf(tourDir);
  const int kinds = int(conf.PublishFlash) + int(conf.PublishHtml5);
  // The parts end short of 100, which closes the progress dialog: it stays up while the tour
  // is moved into place, and Finish reports the 100.
  const int width = kinds ? kWrittenPercent / kinds : kWrittenPercent;
  // Every part is written aside first and then moved in together with the others, so that a
  // file that cannot be replaced leaves the earlier tour whole.
  StagingCleanup cleanup(m_stagings);
  std::vector<tour_folders::StagedPart> ready;
  fs::path indexDir;
  if (StageKind(kTourPart, indexDir, ready)) {
    m_indexDir = m_stagingDir = indexDir;
    m_finalDir = tourDir;
    if (!WriteIndexPage()) ready.clear();
    m_indexDir.clear();
    m_stagingDir.clear();
    m_finalDir.clear();
  }
  // A tour moves in only with every part written: one part of the new panorama beside one of
  // the earlier would be no tour at all.
  bool landed = !ready.empty();
  int start = 0;
  if (conf.PublishFlash && landed) {
    landed = PublishKind("Flash", flashDir, start, width, ready,
                         [this](ProgressWapper& share) { return PublishFlash(conf, share); });
    start += width;
  }
  if (conf.PublishHtml5 && landed && !m_cancelled)
    landed = PublishKind("Html5", html5Dir, start, width, ready,
                         [this](ProgressWapper& share) { return PublishHtml5(conf, share); });
  // The user may be deciding whether to cancel the publishing: the tour goes in place only
  // after a no, and never after a cancel.
  if (landed && !m_cancelled && m_worker && !m_worker->MayGoOn()) m_cancelled = true;
  if (landed && !m_cancelled) {
    try {
      for (std::string& notice : tour_folders::MoveIntoPlace(ready, tourDir, keepWaiting, found))
        m_notices.push_back(std::move(notice));
      return;
    } catch (const std::exception& e) {
      Fail(std::string("the tour in ") + quoted(tourDir) + ", which is left as it was: " + e.what());
    }
  }
  // Nothing of the tour came to be: the folder is left as it was found.
  m_keptEarlier = !m_cancelled && tour_folders::HoldsTour(tourDir);
  for (const fs::path& dir : m_stagings) tour_folders::RemoveOwnFolder(dir);
  std::error_code ec;
  if (m_madeTourDir) fs::remove(tourDir, ec);  // only when empty: never the user's files
}

bool CPublishThread::WriteIndexPage() {
  const fs::path path = (m_indexDir.empty() ? tourDir : m_indexDir) / "index.html";
  try {
    writeFile(path, IndexPageText());
  } catch (const std::exception& e) {
    Fail(std::string("the index page: ") + e.what());
    return false;
  }
  return true;
}

bool CPublishThread::WriteTourXml(const PublishConf& s) {
  const fs::path path = flashDir / (s.PublishName.utf8_string() + ".xml");
  try {
    writeFile(path, TourXmlText(s));
  } catch (const std::exception& e) {
    Fail(std::string("the tour XML: ") + e.what());
    return false;
  }
  std::string why;
  if (!CryptConfigFile(path, &why)) {
    Fail("the tour XML " + quoted(path) + " could not be scrambled" + (why.empty() ? "" : ": " + why));
    return false;
  }
  return true;
}

bool CPublishThread::PublishFlash(const PublishConf& s, ProgressWapper& share) {
  const fs::path pano = toPath(s.PanoFileName);
  std::error_code ec;
  if (!fs::is_regular_file(pano, ec)) {
    Fail("the Flash tour: the panorama " + quoted(pano) + " does not exist");
    return false;
  }
  SceneJpeg scene;  // read as it is written, never whole where the format allows
  if (!scene.Open(m_pano ? m_pano->readPath() : pano)) {
    Fail("the Flash tour: the panorama " + quoted(pano) + " could not be loaded");
    return false;
  }
  if (!Step(share, 10)) return false;
  if (!WriteTourXml(s)) return false;

  const std::string name = s.PublishName.utf8_string();
  try {
    writeFile(flashDir / (name + ".html"),
              FlashPageText(s.ViewWidth, s.ViewHeight, name + ".xml"));
  } catch (const std::exception& e) {
    Fail(std::string("the Flash page: ") + e.what());
    return false;
  }
  if (!Step(share, 15)) return false;

  try {
    copyFile(m_resourcesDir / "swfObject.js", flashDir / "swfObject.js");
  } catch (const std::exception& e) {
    Fail(std::string("the Flash page script: ") + e.what());
    return false;
  }
  // No Flash viewer ships with the program; a tour still gets its page, XML and scene, and an
  // installation that supplies the movie gets it copied.
  const fs::path swf = m_resourcesDir / "PanoViewer.swf";
  if (fs::is_regular_file(swf, ec)) {
    try {
      copyFile(swf, flashDir / "PanoViewer.swf");
    } catch (const std::exception& e) {
      Fail(std::string("the Flash viewer: ") + e.what());
      return false;
    }
  } else {
    wxLogMessage("No Flash viewer in %s: the Flash tour is written without PanoViewer.swf",
                 m_resourcesDir.string());
  }

  if (!s.SoundFn.empty() && s.Sound2Flash) {
    const fs::path sound = toPath(s.SoundFn);
    try {
      if (!fs::is_regular_file(sound, ec))
        throw std::runtime_error(quoted(sound) + " does not exist");
      copyFile(sound, flashDir / sound.filename());
    } catch (const std::exception& e) {
      Fail(std::string("the background sound: ") + e.what());
      return false;
    }
  }

  const std::string error = tour_folders::MakeFolder(flashDir / "scene");
  if (!error.empty()) {
    Fail(error);
    return false;
  }
  if (!Step(share, 50)) return false;

  const fs::path jpeg = flashDir / "scene" / (name + ".jpg");
  std::string why;
  if (!scene.Save(jpeg, why)) {
    Fail("the panorama: " + (m_pano ? m_pano->named(why) : why));
    return false;
  }
  return Step(share, 100);
}

bool CPublishThread::PublishHtml5(const PublishConf& s, ProgressWapper& share) {
  const fs::path pano = toPath(s.PanoFileName);
  std::error_code ec;
  if (!fs::is_regular_file(pano, ec)) {
    Fail("the HTML5 tour: the panorama " + quoted(pano) + " does not exist");
    return false;
  }
  Html5PublishParams params;
  params.outputDir = html5Dir.string();
  params.panoPath = pano.string();
  if (m_pano && m_pano->held()) params.panoReadPath = m_pano->readPath().string();
  params.tourName = s.PublishName.utf8_string();
  params.panRange = {s.PanMin, s.PanInit, s.PanMax};
  params.tiltRange = {s.TiltMin, s.TiltInit, s.TiltMax};
  params.fovRange = {s.FovMin, s.FovInit, s.FovMax};
  // The writer's own messages join the one summary, so that the user gets a single box. Only
  // this thread's: a message another job raises meanwhile is its own.
  std::vector<std::string> told;
  int result = 0;
  {
    UiNotifier::ThreadCapture capture([&told](const std::string& m) { told.push_back(m); });
    result = CPubHtml5().Publish(params, m_resourcesDir.string(), &share);
  }
  if (result == 0) return true;
  // A cancel shows as a failure of the writer; the worker knows which it was.
  if (m_worker && m_worker->m_bCancel) {
    m_cancelled = true;
    return false;
  }
  std::string why;
  // The summary starts with the code already; the writer's reason follows it.
  const std::string code = std::string(kInvalidPath) + "\n";
  for (std::string m : told) {
    if (m_pano) m = m_pano->named(std::move(m));
    why += " (" + (m.rfind(code, 0) == 0 ? m.substr(code.size()) : m) + ")";
  }
  Fail("the HTML5 tour in " + quoted(html5Dir) + why);
  return false;
}

void CPublishThread::Finish() {
  if (!progress->Update(100)) m_cancelled = true;
  // Where an earlier publish's files were set aside is told whatever became of this one.
  std::string setAside;
  for (const std::string& n : m_notices) setAside += "\n" + n + ".";
  if (m_cancelled) {
    if (!setAside.empty()) UiNotifier::Show(PublishMessages::kEarlierFilesSetAside + setAside);
    return;
  }
  if (!m_failures.empty()) {
    std::string message = kInvalidPath;
    for (const std::string& f : m_failures) message += "\nNot written: " + f + ".";
    if (m_keptEarlier)
      message += "\nNothing of the new tour was moved in: the earlier tour in " + quoted(tourDir) +
                 " is kept whole.";
    UiNotifier::Show(message + setAside);
    return;
  }
  if (!setAside.empty()) UiNotifier::Show(PublishMessages::kEarlierFilesSetAside + setAside);
  if (eventSink && m_worker)
    m_worker->PostTask(new OpenFolderTask(eventSink, wxString::FromUTF8(tourDir.string())));
}

wxThread::ExitCode CPublishThread::Entry() {
  // Nothing may leave a thread body: the process would end, and the progress dialog would wait
  // for an end that never comes.
  try {
    ProgressWapper::ResetLastPercent();
    if (!IsValidTourName(conf.PublishName)) {
      progress->Update(100);
      UiNotifier::Show(kInvalidPath);
      return 0;
    }
    WriteTour();
  } catch (const std::exception& e) {
    Fail(std::string("the tour stopped on an unexpected error: ") + e.what());
  } catch (...) {
    Fail("the tour stopped on an unexpected error");
  }
  try {
    Finish();
  } catch (...) {
    wxLogMessage("Publishing: the end of the tour could not be reported");
    if (m_worker) m_worker->SetProgress(100);
  }
  return 0;
}
