#include "publish/CPubHtml5.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include <wx/image.h>
#include <wx/log.h>

#include "app/ImageFile.h"
#include "app/PanoShape.h"
#include "app/ProgressThrdExt.h"
#include "app/ProgressWapper.h"
#include "app/UiNotifier.h"
#include "app/SafeFileWrite.h"
#include "publish/ImageSave.h"
#include "publish/PublishMessages.h"
#include "publish/SphereToCubeConverter.h"
#include "publish/TourNames.h"
#include "publish/VTConfigWriter.h"

namespace fs = std::filesystem;

const char* const CPubHtml5::kPageText =
    "<html>\n"
    "<head>\n"
    "<META NAME=\"GENERATOR\" Content=\"Lumaroth\">\n"
    "<title>MEDE IN QV</title>\n"
    "</head>\n"
    "<body>\n"
    "<script type=\"text/javascript\" src=\"js/VTload.js\"></script>\n"
    "<script type=\"text/javascript\" src=\"js/VTConfig.js\"></script>\n"
    "<script type=\"text/javascript\">\n"
    "UsrBsrIni();\n"
    "</script>\n"
    "</body>\n"
    "</html>\n";

namespace {

void tell(const char* message, const std::string& path) {
  UiNotifier::Show(std::string(message) + "\n" + path);
}

bool writeText(const fs::path& file, const std::string& text) {
  try {
    WriteFileReplacing(file, text, FileMode::Plain);
    return true;
  } catch (const std::exception&) {
    tell(PublishMessages::kInvalidPath, file.string());
    return false;
  }
}

bool saveImage(const wxImage& image, const fs::path& file) {
  if (SaveImageReplacing(image, file)) return true;
  tell(PublishMessages::kInvalidPath, file.string());
  return false;
}

// False when the user cancelled; without a mapper nobody can.
bool report(ProgressWapper* progress, double value) { return !progress || progress->Update(value); }

bool cancelled(ProgressWapper* progress) {
  return progress && progress->m_pEvtDest && progress->m_pEvtDest->m_bCancel;
}

}  // namespace

int CPubHtml5::Publish(const Html5PublishParams& params, const std::string& resourcesFolder,
                       ProgressWapper* progress) {
  resourcesDir = resourcesFolder;
  if (tourBaseName(params.tourName).empty()) {
    tell(PublishMessages::kInvalidPath, params.tourName);
    return -2;
  }
  if (!MakeDirectories(params) || !WriteConfigJs(params) || !WriteHtmlPage(params) ||
      !SaveCubicImgs(params, progress) || !CopyResources(params))
    return -2;
  return 0;
}

bool CPubHtml5::MakeDir(const std::string& path, bool create) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return true;
  if (!create || path.empty()) return false;
  return ::mkdir(path.c_str(), 0777) == 0;
}

bool CPubHtml5::MakeDirectories(const Html5PublishParams& params) {
  const std::string& out = params.outputDir;
  cssDir = out + "/css";
  jsDir = out + "/js";
  imagesDir = out + "/VTimages";
  sceneDir = out + "/VTscene";
  for (const std::string& dir : {out, cssDir, jsDir, imagesDir, sceneDir})
    if (!MakeDir(dir, true)) return false;
  return true;
}

bool CPubHtml5::WriteConfigJs(const Html5PublishParams& params) {
  return writeText(fs::path(jsDir) / "VTConfig.js", VTConfigWriter().build(params));
}

bool CPubHtml5::WriteHtmlPage(const Html5PublishParams& params) {
  return writeText(fs::path(params.outputDir) / (tourBaseName(params.tourName) + ".html"),
                   kPageText);
}

bool CPubHtml5::SaveCubicImgs(const Html5PublishParams& params, ProgressWapper* progress) {
  const std::string name = tourBaseName(params.tourName);
  const std::string ext = tourFaceExtension(params.panoPath);
  const std::string scene = sceneDir + "/" + name;
  if (!MakeDir(scene, true) || !MakeDir(scene + "/Ipad", true) ||
      !MakeDir(scene + "/Iphone", true))
    return false;
  wxLogMessage("SaveCubicImgs");

  wxImage pano;
  {
    wxLogNull quiet;
    if (!loadImageFile(wxString::FromUTF8(params.panoPath), pano)) {
      tell(PublishMessages::kNotAnImage, params.panoPath);
      return false;
    }
  }
  if (!report(progress, 10)) return false;

  wxImage strip;
  const int shape = panoShapeOf(pano.GetWidth(), pano.GetHeight());
  if (shape == PanoShapeSpherical) {
    const int faceSize = static_cast<int>(pano.GetHeight() / 1.666666666);
    SphereToCubeConverter converter(static_cast<unsigned int>(faceSize));
    unsigned char* out = nullptr;
    int result;
    if (progress) {
      ProgressWapper sub(progress->m_pEvtDest, 0, 100);
      sub.SetSubRange(*progress, 10, 60);
      result = converter.convert(pano.GetData(), pano.GetWidth(), pano.GetHeight(), &out, &sub,
                                 10, 60, 0);
    } else {
      result = converter.convert(pano.GetData(), pano.GetWidth(), pano.GetHeight(), &out,
                                 nullptr, 10, 60, 0);
    }
    if (result != 1) {
      if (!cancelled(progress)) tell(PublishMessages::kNoMemory, params.panoPath);
      return false;
    }
    strip = wxImage(6 * faceSize, faceSize, out);
  } else if (pano.GetWidth() == 6 * pano.GetHeight()) {
    strip = pano;
  } else {
    // Cutting six squares out of any other shape would run past the picture.
    tell(PublishMessages::kUnknownShape, params.panoPath);
    return false;
  }
  pano.Destroy();
  if (!report(progress, 62)) return false;

  const int f = strip.GetHeight();
  if (!saveImage(strip.Scale(768, 128, wxIMAGE_QUALITY_NORMAL), fs::path(scene) / "preview.jpg"))
    return false;
  if (!report(progress, 68)) return false;
  for (int i = 0; i < 6; ++i) {
    const wxImage face = strip.GetSubImage(wxRect(i * f, 0, f, f));
    const std::string file = name + "_" + std::to_string(i) + "." + ext;
    if (!saveImage(face.Scale(1000, 1000, wxIMAGE_QUALITY_NORMAL),
                   fs::path(scene) / "Ipad" / file) ||
        !saveImage(face.Scale(500, 500, wxIMAGE_QUALITY_NORMAL),
                   fs::path(scene) / "Iphone" / file))
      return false;
    if (!report(progress, 70 + 5 * i)) return false;
  }
  return report(progress, 99);
}

bool CPubHtml5::CopyResources(const Html5PublishParams& params) {
  const fs::path from(resourcesDir);
  const fs::path out(params.outputDir);
  const struct {
    const char* file;
    const char* folder;
  } copies[] = {{"loading.gif", "VTimages"}, {"iphone.css", "css"}, {"ipad.css", "css"},
                {"VTload.js", "js"}};
  for (const auto& c : copies) {
    const fs::path target = out / c.folder / c.file;
    try {
      CopyFileReplacing(from / c.file, target, FileMode::Plain);
    } catch (const std::exception&) {
      tell(PublishMessages::kInvalidPath, (from / c.file).string());
      return false;
    }
  }
  return true;
}
