// Converts one panorama between the spherical form (2:1) and a cube strip (6:1) on a detached
// thread of its own, and reports by events to the user interface: 1002 (cube strip made), 1003
// (spherical image made) and, when asked, 1013 (open the output folder). Progress goes to the
// caller's progress dialog; every end of the job brings it to 100 (or the user cancelled it),
// and a job that ends without a result tells the user why. A conversion that fails or is
// cancelled writes nothing at the target; while its progress worker is held, it waits before
// its file goes in place. Spheres a row or two off 2:1 are converted as spheres.
#pragma once

#include <memory>

#include <wx/string.h>
#include <wx/thread.h>

class ProgressThrdExt;
class ProgressWapper;
class wxEvtHandler;
class wxImage;
struct PanoramaMetadata;

class CConvertJob : public wxThread {
 public:
  // The image job: converts the image (read only; the caller keeps it unchanged meanwhile).
  CConvertJob(const wxImage* sourceImage, wxEvtHandler* eventSink, ProgressThrdExt* progressSink,
              bool openFolderWhenDone);
  // The path job: converts the file at sourcePath into targetPath (the two may be the same).
  // With removeSourceWhenDone the source (a temporary of the caller's) is removed at the end,
  // whatever became of the conversion.
  CConvertJob(const wxString& sourcePath, const wxString& targetPath, wxEvtHandler* eventSink,
              ProgressThrdExt* progressSink, bool openFolderWhenDone,
              bool removeSourceWhenDone = false);
  ~CConvertJob() override;

  // 1 spherical, 2 cube strip (side by side or stacked), 0 neither (an empty image included).
  static int DetectPanoType(int width, int height);

 protected:
  ExitCode Entry() override;

 private:
  struct Source;
  bool loadSource(Source& source);
  void convert(const Source& source);
  bool deliver(wxImage* result, int code);
  void carryMetadata(int code, int width, int height);
  void finishProgress();
  void post(int code, void* payload, int value, const wxString& text);
  void run();
  void fail(const char* message, const wxString& path = wxString());

  ProgressThrdExt* progressSink;
  std::unique_ptr<ProgressWapper> progress;
  wxEvtHandler* eventSink;
  wxString sourcePath;
  wxString targetPath;
  const wxImage* sourceImage;
  bool openFolderWhenDone;
  bool removeSourceWhenDone = false;
  // What the source file tells of its photos, for the file made from it.
  std::unique_ptr<PanoramaMetadata> carried;
  bool progressFinished = false;
  bool sourceMissing = false;
};
