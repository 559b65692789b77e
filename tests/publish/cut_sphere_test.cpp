// A sphere saved cut to its photos is published and converted as the whole sphere it stands
// for; a conversion keeps what the file tells of its photos.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <filesystem>
#include <fstream>

#include "photos/PanoramaMetadata.h"
#include "publish/CConvertJob.h"
#include "publish/CPubHtml5.h"
#include "tests/publish/conversion_test_support.h"
#include "tests/shell/ui_message_recorder.h"

using namespace publish_test;
namespace fs = std::filesystem;

namespace {

const fs::path kResources = VELMORA_SOURCE_DIR "/resources/viewer";

// A file that cannot be opened gives an empty string, not an error.
std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

wxString wx(const fs::path& p) { return wxString::FromUTF8(p.string()); }

class CutSphereTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureWxWithImages(); }

  // The same sphere twice: whole, and cut to the box outside which it is black.
  void saveBoth(const std::string& ext, fs::path& whole, fs::path& cut) {
    constexpr int kH = 600;
    const wxRect box(424, 176, 336, 200);
    const wxImage field = fieldImage(kH, true);
    // The third argument clears the sphere to black, so the pixels outside the box hold nothing
    // that the cut file lacks.
    wxImage sphere(2 * kH, kH, true);
    sphere.Paste(field.GetSubImage(box), box.x, box.y);
    whole = dir.path() / ("whole." + ext);
    cut = dir.path() / ("cut." + ext);
    ASSERT_TRUE(sphere.SaveFile(wx(whole)));
    ASSERT_TRUE(sphere.GetSubImage(box).SaveFile(wx(cut)));
    PanoramaMetadata m;
    m.make = "Quillcam";
    m.photoCount = 4;
    std::string why;
    // The placement gives the full width and height, then left, top, width and height of the saved
    // part: 1200, 600, 0, 0, 1200, 600 here and 1200, 600, 424, 176, 336, 200 for the cut file. It
    // goes into a picture already on disk, so both files are saved first.
    m.placement = {2 * kH, kH, 0, 0, 2 * kH, kH};
    ASSERT_TRUE(WritePanoramaMetadata(whole.string(), m, why)) << why;
    m.placement = {2 * kH, kH, box.x, box.y, box.width, box.height};
    ASSERT_TRUE(WritePanoramaMetadata(cut.string(), m, why)) << why;
  }

  app_test::TempFolder dir;
  app_test::UiMessageRecorder messages;
  RecordedProgress progress;
};

TEST_F(CutSphereTest, TheTourOfACutSphereIsTheTourOfTheWholeOne) {
  for (const std::string ext : {"tif", "png"}) {
    SCOPED_TRACE(ext);
    fs::path whole, cut;
    saveBoth(ext, whole, cut);
    std::map<std::string, fs::path> tours;
    for (const auto& [name, pano] : {std::make_pair("whole", whole), std::make_pair("cut", cut)}) {
      Html5PublishParams p;
      p.panoPath = pano.string();
      // Both tours get the same name because it becomes part of file names and of the paths in the
      // configuration; different names would make the trees differ for a reason that has nothing
      // to do with the cut.
      p.tourName = "Pano";
      // The folder carries the kind and the extension, for example "cuttif", so the four tours do
      // not overwrite one another.
      p.outputDir = (dir.path() / (std::string(name) + ext) / "Html5").string();
      p.panRange = {-180, 0, 180};
      p.tiltRange = {-90, 0, 90};
      p.fovRange = {10, 70, 100};
      fs::create_directories(p.outputDir);
      ASSERT_EQ(0, CPubHtml5().Publish(p, kResources.string(), nullptr));
      tours[name] = p.outputDir;
    }
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(tours["whole"])) {
      if (!entry.is_regular_file()) continue;
      const fs::path relative = fs::relative(entry.path(), tours["whole"]);
      // A file missing from the cut tour reads as empty and so fails against a counterpart with
      // content.
      EXPECT_EQ(readBytes(entry.path()), readBytes(tours["cut"] / relative)) << relative;
      ++files;
    }
    EXPECT_GE(files, 13);  // six faces twice and the preview at least
  }
  EXPECT_TRUE(messages.messages().empty());
}

TEST_F(CutSphereTest, AConversionReadsTheWholeSphereAndKeepsWhatThePhotosTold) {
  fs::path whole, cut;
  saveBoth("tif", whole, cut);
  std::map<std::string, wxImage> strips;
  for (const auto& [name, pano] : {std::make_pair("whole", whole), std::make_pair("cut", cut)}) {
    const fs::path target = dir.path() / (std::string(name) + "-cube.jpg");
    // Without this the second round would find the first one's events and read its target before
    // the job is done.
    progress.handler.events.clear();
    // The job is not kept after Run, so its end is known here only from the events it sends.
    ASSERT_EQ(wxTHREAD_NO_ERROR, (new CConvertJob(wx(pano), wx(target), &progress.handler, &progress.worker, true))->Run());
    ASSERT_TRUE(progress.waitFor(qvEVENT_OPEN_FOLDER));
    ASSERT_NE(nullptr, progress.handler.find(qvEVENT_CUBE_MADE));
    strips[name] = wxImage(wx(target));
    const PanoramaMetadata told = ReadPanoramaMetadata(target.string());
    EXPECT_EQ("Quillcam", told.make) << name;
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(target.string());
    // Exiv2 fills xmpData only in readMetadata; without the call the key would be absent whatever
    // the file holds.
    image->readMetadata();
    EXPECT_EQ(image->xmpData().end(), image->xmpData().findKey(Exiv2::XmpKey("Xmp.GPano.ProjectionType")))
        << "a strip is no equirectangular picture";
  }
  ASSERT_TRUE(strips["whole"].IsOk());
  EXPECT_EQ(strips["whole"].GetSize(), strips["cut"].GetSize());
  // Three bytes a pixel, with no tolerance although the strips are JPEG: equal pixels encoded
  // alike also decode alike.
  EXPECT_EQ(0, std::memcmp(strips["whole"].GetData(), strips["cut"].GetData(),
                           std::size_t(strips["whole"].GetWidth()) * strips["whole"].GetHeight() * 3));
  EXPECT_TRUE(messages.messages().empty());
}

}  // namespace
