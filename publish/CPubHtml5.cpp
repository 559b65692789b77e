#include "publish/CPubHtml5.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include <wx/image.h>
#include <wx/log.h>

#include "photos/ImageFile.h"
#include "photos/PanoShape.h"
#include "photos/ReducedPicture.h"
#include "shell/ProgressThrdExt.h"
#include "shell/ProgressWapper.h"
#include "shell/UiNotifier.h"
#include "shell/SafeFileWrite.h"
#include "publish/ImageSave.h"
#include "publish/PublishMessages.h"
#include "publish/CubeFaceSize.h"
#include "publish/CubeTiles.h"
#include "publish/StreamedCubeFaces.h"
#include "publish/TourFolders.h"
#include "publish/TourDetail.h"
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

// The reasons name the file.
bool writeText(const fs::path& file, const std::string& text) {
  try {
    WriteFileReplacing(file, text, FileMode::Plain);
    return true;
  } catch (const std::exception& e) {
    tell(PublishMessages::kInvalidPath, e.what());
    return false;
  }
}

bool saveImage(const wxImage& image, const fs::path& file) {
  std::string why;
  if (SaveImageReplacing(image, file, &why)) return true;
  tell(PublishMessages::kInvalidPath, why);
  return false;
}

// A folder that cannot be made because its parent is missing says nothing of its own (the
// caller knows); one that is a link or a file says so.
bool enterFolder(const std::string& dir) {
  if (CPubHtml5::MakeDir(dir, true)) return true;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(dir, ec)))
    tell(PublishMessages::kInvalidPath, tour_folders::FolderProblem(dir));
  return false;
}

constexpr int kIpadFace = 1000;
constexpr int kIphoneFace = 500;

// The saved panorama is read only as finely as the faces and tiles need: the strip it is cut
// into keeps faces at least as large as the largest the tour writes, so that their scaling only
// shrinks; a sphere with detail beyond the fixed faces is read whole for its tiles.
int tourPictureWidth(int width, int height) {
  if (width == 6 * height) return height > kIpadFace ? width : 6 * kIpadFace;
  if (isNearlySpherical(width, height))
    return cube_tiles::finestFace(width) > 0 ? width : 2 * cube_face_size::sphereForFace(kIpadFace);
  return 1;  // no faces to cut: the shape is refused
}

// The tiles of every face under scene/tiles/<level>/, replacing those of an earlier publish.
bool writeTiles(const std::string& scene, const std::vector<int>& levels,
               const std::function<std::vector<cube_tiles::Tile>&(int)>& tilesOf) {
  const std::string folder = scene + "/tiles";
  // Another level set from an earlier publish would only take room.
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(folder, ec))) fs::remove_all(folder, ec);
  if (levels.empty()) return true;
  if (!enterFolder(folder)) return false;
  for (int level : levels)
    if (!enterFolder(folder + "/" + std::to_string(level))) return false;
  for (int i = 0; i < 6; ++i) {
    for (const cube_tiles::Tile& t : tilesOf(i))
      if (!writeText(fs::path(folder) / t.path, t.bytes)) return false;
    tilesOf(i).clear();
  }
  return true;
}

// False when the user cancelled; without a mapper nobody can.
bool report(ProgressWapper* progress, double value) { return !progress || progress->Update(value); }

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
  if (path.empty()) return false;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(path, ec))) return tour_folders::FolderProblem(path).empty();
  return create && tour_folders::MakeFolder(path).empty();
}

bool CPubHtml5::MakeDirectories(const Html5PublishParams& params) {
  const std::string& out = params.outputDir;
  cssDir = out + "/css";
  jsDir = out + "/js";
  imagesDir = out + "/VTimages";
  sceneDir = out + "/VTscene";
  for (const std::string& dir : {out, cssDir, jsDir, imagesDir, sceneDir})
    if (!enterFolder(dir)) return false;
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
  if (!enterFolder(scene) || !enterFolder(scene + "/Ipad") || !enterFolder(scene + "/Iphone"))
    return false;
  wxLogMessage("SaveCubicImgs");

  // Each face is scaled and encoded as soon as it is cut; the files are written only once the
  // whole panorama has been read, so that a broken one replaces nothing.
  struct Face {
    wxImage whole;
    std::string ipad, iphone, why;
    std::vector<cube_tiles::Tile> tiles;
  };
  std::vector<int> levels;  // of the tiles; none where the fixed faces hold all there is
  std::array<Face, 6> faces;
  const auto file = [&](int i, const char* folder) {
    return fs::path(scene) / folder / (name + "_" + std::to_string(i) + "." + ext);
  };
  const StreamedCubeFaces::Job encode = [&](int i, const wxImage& face) {
    Face& f = faces[i];
    f.whole = face;
    return EncodeImageFor(face.Scale(kIpadFace, kIpadFace, wxIMAGE_QUALITY_NORMAL), file(i, "Ipad"), f.ipad, &f.why) &&
           EncodeImageFor(face.Scale(kIphoneFace, kIphoneFace, wxIMAGE_QUALITY_NORMAL), file(i, "Iphone"), f.iphone,
                          &f.why);
  };
  // With tiles the face arrives at the finest level: the fixed faces are averaged down from it.
  const StreamedCubeFaces::Job encodeTiled = [&](int i, const wxImage& face) {
    Face& f = faces[i];
    try {
      f.tiles = cube_tiles::encodeFace(face, i, levels);
    } catch (const std::exception& e) {
      f.why = e.what();
      return false;
    }
    const wxImage fixed = face.Scale(kIpadFace, kIpadFace, wxIMAGE_QUALITY_BOX_AVERAGE);
    return encode(i, fixed);
  };

  wxImage held;  // the rows the faces read, whatever becomes of the read
  std::unique_ptr<StreamedCubeFaces> cutting;
  const char* refusal = nullptr;  // and what it names
  std::string refused;
  bool stopped = false;
  int percent = -1;
  wxSize full;
  wxImage pano;
  const RowsLanded landed = [&](const wxImage& picture, int rows) {
    if (!held.IsOk()) {
      held = picture;
      const int height = picture.GetHeight();
      const bool sphere = isNearlySpherical(full.x, full.y);
      if (!sphere && panoShapeOf(full.x, full.y) == PanoShapeNone) {
        // Cutting six squares out of any other shape would run past the picture.
        refusal = PublishMessages::kUnknownShape;
        refused = params.panoPath;
        return false;
      }
      if (sphere ? cube_face_size::faceOfSphere(height) < 1 : full.x != 6 * full.y) {
        // A stacked strip is refused as any other shape; a sphere too low for a face of one
        // pixel has no faces to cut.
        refusal = sphere ? PublishMessages::kTooSmall : PublishMessages::kUnknownShape;
        refused = params.panoPath + " (" + std::to_string(full.x) + " x " + std::to_string(full.y) + ")";
        return false;
      }
      // Faces finer than the largest the tour writes would only be thrown away by its scaling,
      // unless they become tiles.
      if (sphere && picture.GetWidth() == full.x && cube_tiles::finestFace(full.x) > 0) {
        levels = cube_tiles::levels(cube_tiles::finestFace(full.x));
        cutting = std::make_unique<StreamedCubeFaces>(held.GetData(), picture.GetWidth(), height, levels.front(),
                                                      encodeTiled);
      } else if (sphere) {
        cutting = std::make_unique<StreamedCubeFaces>(held.GetData(), picture.GetWidth(), height,
                                                      std::min(cube_face_size::faceOfSphere(height), kIpadFace),
                                                      encode);
      }
    }
    if (cutting) cutting->Landed(rows);
    const int now = 10 + 50 * rows / held.GetHeight();
    if (now != percent && !report(progress, percent = now)) {
      stopped = true;
      return false;
    }
    return true;
  };
  {
    wxLogNull quiet;
    std::string why;
    const std::string& readPath = params.panoReadPath.empty() ? params.panoPath : params.panoReadPath;
    pano = ReadReducedRows(wxString::FromUTF8(readPath), tourPictureWidth, landed, &why, &full);
    if (!pano.IsOk()) {
      if (cutting) cutting->Abandon();
      if (refusal)
        tell(refusal, refused);
      else if (!stopped)
        tell(PublishMessages::kNotAnImage, why.empty() ? params.panoPath : why);
      return false;
    }
  }

  tour_detail::Detail detail;
  if (isNearlySpherical(full.x, full.y) && tour_detail::panTiltLeftOpen(params))
    detail.coverage = tour_detail::coverageOf(pano.GetData(), pano.GetWidth(), pano.GetHeight());
  wxImage strip;
  if (cutting) {
    const bool cut = cutting->Finish();
    cutting.reset();
    held.Destroy();
    pano.Destroy();
    if (!cut) {
      for (const Face& f : faces)
        if (!f.why.empty()) {
          tell(PublishMessages::kInvalidPath, f.why);
          return false;
        }
      tell(PublishMessages::kNoMemory, params.panoPath);
      return false;
    }
    const int f = faces[0].whole.GetWidth();
    strip.Create(6 * f, f, false);
    for (int i = 0; i < 6; ++i) strip.Paste(faces[i].whole, i * f, 0);
  } else {
    held.Destroy();
    strip = pano;
    KeepPanoShape(strip, full.x, full.y);
    const int f = strip.GetHeight();
    if (f > kIpadFace) levels = cube_tiles::levels(f);
    for (int i = 0; i < 6; ++i)
      if (!(levels.empty() ? encode : encodeTiled)(i, strip.GetSubImage(wxRect(i * f, 0, f, f)))) {
        tell(PublishMessages::kInvalidPath, faces[i].why);
        return false;
      }
  }
  pano.Destroy();
  for (Face& f : faces) f.whole.Destroy();
  if (!report(progress, 62)) return false;

  if (!saveImage(strip.Scale(768, 128, wxIMAGE_QUALITY_NORMAL), fs::path(scene) / "preview.jpg"))
    return false;
  strip.Destroy();
  if (!report(progress, 68)) return false;
  for (int i = 0; i < 6; ++i) {
    if (!writeText(file(i, "Ipad"), faces[i].ipad) || !writeText(file(i, "Iphone"), faces[i].iphone)) return false;
    if (!report(progress, 70 + 5 * i)) return false;
  }
  if (!writeTiles(scene, levels, [&](int i) -> std::vector<cube_tiles::Tile>& { return faces[i].tiles; }))
    return false;
  detail.levels = levels;
  detail.tileSize = cube_tiles::kTileSize;
  detail.tilePath = "VTscene/" + name + "/tiles";
  detail.limitZoom = tour_detail::zoomLeftOpen(params);
  if (!writeText(fs::path(jsDir) / "VTdetail.js", tour_detail::script(detail))) return false;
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
    } catch (const std::exception& e) {
      tell(PublishMessages::kInvalidPath, e.what());
      return false;
    }
  }
  return true;
}
