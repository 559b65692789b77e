// Writes the HTML5 form of a tour into one folder: the folder tree, the configuration script,
// the page, a preview strip, the cube faces in two sizes and the viewer's files copied from the
// resources folder. Each step is virtual so that a subclass can replace one; the first step
// that fails ends the publication, and what was written so far stays.
#pragma once

#include <string>

#include "publish/Html5PublishParams.h"

class ProgressWapper;

class CPubHtml5 {
 public:
  CPubHtml5() = default;
  CPubHtml5(const CPubHtml5&) = delete;
  CPubHtml5& operator=(const CPubHtml5&) = delete;
  ~CPubHtml5() = default;

  // 0 on success, -2 when a step failed (a step that failed for a reason the user can act on
  // has said so through UiNotifier). The progress mapper spans the HTML5 share of the progress.
  virtual int Publish(const Html5PublishParams& params, const std::string& resourcesFolder,
                      ProgressWapper* progress);
  virtual bool CopyResources(const Html5PublishParams& params);
  virtual bool SaveCubicImgs(const Html5PublishParams& params, ProgressWapper* progress);
  virtual bool WriteHtmlPage(const Html5PublishParams& params);
  virtual bool MakeDirectories(const Html5PublishParams& params);
  virtual bool WriteConfigJs(const Html5PublishParams& params);

  // True when the folder exists; otherwise, with create, true exactly when making that one
  // folder succeeds (its parent must exist).
  static bool MakeDir(const std::string& path, bool create);

  // The page, the same for every tour; it calls the viewer's UsrBsrIni.
  static const char* const kPageText;

 protected:
  std::string resourcesDir;
  std::string jsDir;
  std::string cssDir;
  std::string imagesDir;
  std::string sceneDir;
};
