#include "publish/CConvertJob.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <system_error>
#include <string>

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>

#include "photos/ImageFile.h"
#include "photos/PanoShape.h"
#include "photos/PanoramaMetadata.h"
#include "photos/PlacedSphere.h"
#include "shell/ProgressThrdExt.h"
#include "shell/ProgressWapper.h"
#include "shell/UiNotifier.h"
#include "shell/events/qvCommonEvent.h"
#include "publish/CubeFaceSize.h"
#include "publish/CubeStripConverter.h"
#include "publish/ImageSave.h"
#include "publish/PublishMessages.h"
#include "publish/SphereToCubeConverter.h"

namespace {
// Writing a converted file takes the last part of the bar: the dialog closes at 100, which
// comes only once the file is in place. The converters end on their mapper's 100.
constexpr int kConvertedPercent = 90;
}  // namespace

struct CConvertJob::Source {
  wxImage loaded;
  const unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
};

CConvertJob::CConvertJob(const wxImage* image, wxEvtHandler* events, ProgressThrdExt* sink,
                         bool openFolder)
    : wxThread(wxTHREAD_DETACHED),
      progressSink(sink),
      progress(sink ? new ProgressWapper(sink, 0, 100) : nullptr),
      eventSink(events),
      sourceImage(image),
      openFolderWhenDone(openFolder) {}

CConvertJob::CConvertJob(const wxString& source, const wxString& target, wxEvtHandler* events,
                         ProgressThrdExt* sink, bool openFolder, bool removeSource)
    : wxThread(wxTHREAD_DETACHED),
      progressSink(sink),
      progress(sink ? new ProgressWapper(sink, 0, target.empty() ? 100 : kConvertedPercent) : nullptr),
      eventSink(events),
      sourcePath(source),
      targetPath(target),
      sourceImage(nullptr),
      openFolderWhenDone(openFolder),
      removeSourceWhenDone(removeSource) {}

CConvertJob::~CConvertJob() = default;

int CConvertJob::DetectPanoType(int width, int height) { return panoShapeOf(width, height); }

wxThread::ExitCode CConvertJob::Entry() {
  // Nothing may leave a thread body: the process would end, and the progress dialog would wait
  // for an end that never comes.
  try {
    run();
  } catch (const std::exception& e) {
    wxLogMessage("The conversion stopped on an unexpected error: %s", e.what());
    try {
      fail(PublishMessages::kNoMemory, sourcePath);
    } catch (...) {
    }
  } catch (...) {
    wxLogMessage("The conversion stopped on an unexpected error");
  }
  try {
    finishProgress();
  } catch (...) {
  }
  if (removeSourceWhenDone && !sourcePath.empty()) {
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(sourcePath.utf8_string()), ec);
  }
  return 0;
}

void CConvertJob::run() {
  wxLogNull quiet;  // this thread reports through UiNotifier, not through toolkit log boxes
  Source source;
  const bool loaded = loadSource(source);
  if (loaded) convert(source);
  finishProgress();
  // A missing source ends the job before anything else, as it always did; past that point the
  // folder is opened when asked, whatever became of the conversion.
  if (!sourceMissing && openFolderWhenDone && !targetPath.empty())
    post(qvEVENT_OPEN_FOLDER, nullptr, 0, wxFileName(targetPath).GetPath());
}

bool CConvertJob::loadSource(Source& source) {
  if (sourceImage) {
    if (!sourceImage->IsOk()) {
      fail(PublishMessages::kNotAnImage);
      return false;
    }
    source.pixels = sourceImage->GetData();
    source.width = sourceImage->GetWidth();
    source.height = sourceImage->GetHeight();
    return true;
  }
  if (sourcePath.empty() || !wxFileName::FileExists(sourcePath)) {
    sourceMissing = true;
    fail(PublishMessages::kFileNotFound, sourcePath);
    return false;
  }
  if (!loadPanoramaFile(sourcePath, source.loaded)) {
    fail(PublishMessages::kNotAnImage, sourcePath);
    return false;
  }
  source.pixels = source.loaded.GetData();
  source.width = source.loaded.GetWidth();
  source.height = source.loaded.GetHeight();
  // Read now: the target may be the source's own name.
  carried = std::make_unique<PanoramaMetadata>(ReadPanoramaMetadata(sourcePath.utf8_string()));
  return true;
}

void CConvertJob::convert(const Source& source) {
  int type = DetectPanoType(source.width, source.height);
  if (type == PanoShapeNone && isNearlySpherical(source.width, source.height))
    type = PanoShapeSpherical;
  if (type == PanoShapeNone) {
    fail(PublishMessages::kUnknownShape, sourcePath);
    return;
  }
  unsigned char* out = nullptr;
  int result, outWidth, outHeight, code;
  if (type == PanoShapeSpherical) {
    const int faceSize = cube_face_size::faceOfSphere(source.height);
    SphereToCubeConverter converter(static_cast<unsigned int>(faceSize));
    result = converter.convert(source.pixels, source.width, source.height, &out, progress.get(),
                               0, 100, 0);
    outWidth = converter.stripWidth;
    outHeight = static_cast<int>(converter.faceSize);
    code = qvEVENT_CUBE_MADE;
  } else {
    if (source.width != 6 * source.height) {
      fail(PublishMessages::kNotAStrip, sourcePath);  // a stacked strip
      return;
    }
    CubeStripConverter converter(cube_face_size::sphereOfFace(source.height));
    result = converter.convert(source.pixels, source.width, source.height, &out, progress.get(),
                               0, 100);
    outWidth = converter.outWidth;
    outHeight = converter.outHeight;
    code = qvEVENT_SPHERE_MADE;
  }
  if (result != 1) {
    // A cancel needs no message: the user asked for it.
    if (!(progressSink && progressSink->m_bCancel)) fail(PublishMessages::kNoMemory);
    return;
  }
  progressFinished = targetPath.empty();  // else 100 follows the write
  deliver(new wxImage(outWidth, outHeight, out), code);
}

void CConvertJob::carryMetadata(int code, int width, int height) {
  if (!carried) return;
  // A strip's faces hold no equirectangular place; a sphere made from a strip is whole.
  carried->sphere = code == qvEVENT_SPHERE_MADE;
  carried->placement = {width, height, 0, 0, width, height};
  std::string why;
  if (!WritePanoramaMetadata(targetPath.utf8_string(), *carried, why))
    wxLogMessage("%s", wxString::FromUTF8(why.c_str()));
}

bool CConvertJob::deliver(wxImage* result, int code) {
  if (!targetPath.empty() && !sourceImage) {
    std::string why;
    // The user may be deciding whether to cancel the job: the file goes in place only after a
    // no, and never after a cancel.
    bool cancelled = false;
    const auto mayReplace = [this, &cancelled] {
      cancelled = progressSink && !progressSink->MayGoOn();
      return !cancelled;
    };
    const int width = result->GetWidth(), height = result->GetHeight();
    const bool saved = SaveImageReplacing(
        *result, std::filesystem::path(targetPath.utf8_string()), &why, mayReplace);
    delete result;
    if (cancelled) return false;  // a cancel needs no message
    if (!saved) {
      fail(PublishMessages::kInvalidPath, wxString::FromUTF8(why));  // why names the file
      return false;
    }
    carryMetadata(code, width, height);
    post(code, nullptr, 0, targetPath);
    return true;
  }
  if (!eventSink) {
    delete result;
    return true;
  }
  post(code, result, 1, wxString());
  return true;
}

void CConvertJob::finishProgress() {
  // The dialog closes only at 100. Sent straight to the worker: the mappers skip a value equal
  // to the last one any mapper sent, which may well be an earlier job's 100.
  if (!progressFinished && progressSink) progressSink->SetProgress(100);
  progressFinished = true;
}

void CConvertJob::post(int code, void* payload, int value, const wxString& text) {
  if (!eventSink) return;
  qvCommonEvent event(code, -1);
  event.SetPayload(payload);
  event.SetValue(value);
  event.SetString(text);
  wxQueueEvent(eventSink, event.Clone());
}

void CConvertJob::fail(const char* message, const wxString& path) {
  std::string text = message;
  if (!path.empty()) text += "\n" + path.utf8_string();
  UiNotifier::Show(text);
}
