/*
 * Publishes small panoramas into a temporary folder with CPubHtml5 and looks at what is on disk
 * afterwards: the pages, the copied resources and the sizes and colours of the faces. Publish runs
 * its steps in order and gives 0, or -2 as soon as one fails. The failure tests therefore check
 * the result together with the recorded messages and with what was or was not written. The fixture
 * supplies panoramas, parameters and a message recorder; tests that publish repeatedly clear the
 * output folder where old files would hide a result.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "publish/CPubHtml5.h"
#include "tests/shell/ui_message_recorder.h"
#include "tests/publish/conversion_test_support.h"

using namespace publish_test;
namespace fs = std::filesystem;

namespace {

const fs::path kResources = VELMORA_SOURCE_DIR "/resources/viewer";

// A picture that does not load gives a default wxSize, which equals none of the sizes the tests
// ask for, so a missing file fails the comparison. The wxLogNull keeps the load error out of the
// log.
wxSize imageSize(const fs::path& p) {
  wxImage image;
  wxLogNull quiet;
  if (!image.LoadFile(wxString::FromUTF8(p.string()))) return wxSize();
  return image.GetSize();
}

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class TourWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureWxWithImages(); }

  fs::path savePano(const std::string& file, int w, int h, wxBitmapType type) {
    wxImage image(w, h);
    image.SetRGB(wxRect(0, 0, w, h), 30, 60, 90);
    const fs::path p = dir.path() / file;
    EXPECT_TRUE(image.SaveFile(wxString::FromUTF8(p.string()), type));
    return p;
  }
  // Makes the tour's parent folder but not Html5 itself: Publish creates that last level and fails
  // when the parent is absent. Calls with different panoramas share one output folder.
  Html5PublishParams params(const fs::path& pano) {
    fs::create_directories(dir.path() / "D" / "Pano");
    Html5PublishParams p;
    p.panoPath = pano.string();
    p.tourName = "Pano";
    p.outputDir = (dir.path() / "D" / "Pano" / "Html5").string();
    p.panRange = {-180, 0, 180};
    p.tiltRange = {-90, 0, 90};
    p.fovRange = {10, 70, 100};
    return p;
  }
  fs::path out(const Html5PublishParams& p) const { return p.outputDir; }

  app_test::TempFolder dir;
  app_test::UiMessageRecorder messages;
};

TEST_F(TourWriterTest, SphericalJpegGivesTheWholeTreeAndItsProgress) {
  const fs::path pano = dir.path() / "Pano.jpg";
  // The field is 4000 x 2000, a sphere whose cube faces are 1200 pixels wide before they are
  // scaled to the two sizes of the tour.
  ASSERT_TRUE(fieldImage(2000).SaveFile(wxString::FromUTF8(pano.string()), wxBITMAP_TYPE_JPEG));
  const Html5PublishParams p = params(pano);
  RecordedProgress recorded;
  ProgressWapper mapper(&recorded.worker, 0, 100);
  ASSERT_EQ(CPubHtml5().Publish(p, kResources.string(), &mapper), 0);
  // Progress reports may still be under way when Publish returns, so the list is read only after
  // 99, the last one, has arrived.
  ASSERT_TRUE(app_test::PumpUntil([&] {
    auto v = recorded.handler.percents();
    return !v.empty() && v.back() == 99;
  }));

  const fs::path o = out(p);
  EXPECT_EQ(readText(o / "Pano.html"), CPubHtml5::kPageText);
  // rfind with position 0 can match only at the start, so this asks whether the text begins with
  // the assignment.
  EXPECT_EQ(readText(o / "js" / "VTConfig.js").rfind("var VTconfig={", 0), 0u);
  for (const char* copied : {"js/VTload.js", "css/iphone.css", "css/ipad.css",
                             "VTimages/loading.gif"})
    EXPECT_EQ(readText(o / copied), readText(kResources / fs::path(copied).filename()))
        << copied;
  // Six faces of 128 pixels side by side: 6 * 128 = 768.
  EXPECT_EQ(imageSize(o / "VTscene/Pano/preview.jpg"), wxSize(768, 128));
  for (int i = 0; i < 6; ++i) {
    const std::string file = "Pano_" + std::to_string(i) + ".jpg";
    EXPECT_EQ(imageSize(o / "VTscene/Pano/Ipad" / file), wxSize(1000, 1000)) << file;
    EXPECT_EQ(imageSize(o / "VTscene/Pano/Iphone" / file), wxSize(500, 500)) << file;
  }
  // Face 2 looks at the field's middle column: R low, G and B mid (from a 7200 x 1200 strip).
  wxImage face(wxString::FromUTF8((o / "VTscene/Pano/Ipad/Pano_2.jpg").string()));
  // The margin of 4 leaves room for JPEG loss and for scaling the face from 1200 to 1000 pixels.
  EXPECT_NEAR(face.GetRed(500, 500), 18, 4);
  EXPECT_NEAR(face.GetGreen(500, 500), 128, 4);

  const std::vector<int> v = recorded.handler.percents();
  EXPECT_EQ(v.front(), 10);
  EXPECT_NE(std::find(v.begin(), v.end(), 15), v.end());  // the conversion's from, in 10..60
  EXPECT_NE(std::find(v.begin(), v.end(), 60), v.end());  // the conversion's last, in 10..60
  // Needed before the next check, which steps back nine places from the end.
  ASSERT_GE(v.size(), 9u);
  // The closing reports are compared exactly and in order, while those of the conversion before
  // them are only looked for, as their number is not fixed here.
  EXPECT_EQ(std::vector<int>(v.end() - 9, v.end()),
            (std::vector<int>{62, 68, 70, 75, 80, 85, 90, 95, 99}));
  EXPECT_TRUE(messages.messages().empty());

  // Written files have the mode of a plain create, not that of a private temporary file.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  // umask can be read only by setting it, which is why it was set and put back just above.
  struct stat st {};
  ASSERT_EQ(::stat((o / "js" / "VTConfig.js").c_str(), &st), 0);
  // With a mask of 022 this asks for 0644; with 077 it asks for 0600.
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

TEST_F(TourWriterTest, StripsAreCutAsTheyAreAndPngGivesPngFaces) {
  // 720 x 120 is six faces of 120 pixels in a row, so no sphere has to be converted; the faces are
  // enlarged to 1000 and 500.
  const Html5PublishParams strip = params(savePano("strip.png", 720, 120, wxBITMAP_TYPE_PNG));
  ASSERT_EQ(CPubHtml5().Publish(strip, kResources.string(), nullptr), 0);
  const fs::path o = out(strip);
  EXPECT_EQ(imageSize(o / "VTscene/Pano/Ipad/Pano_5.png"), wxSize(1000, 1000));
  EXPECT_EQ(imageSize(o / "VTscene/Pano/Iphone/Pano_0.png"), wxSize(500, 500));
  // The faces follow the panorama's type and leave no JPEG beside them; the preview is a JPEG all
  // the same.
  EXPECT_FALSE(fs::exists(o / "VTscene/Pano/Ipad/Pano_0.jpg"));
  EXPECT_EQ(imageSize(o / "VTscene/Pano/preview.jpg"), wxSize(768, 128));
}

TEST_F(TourWriterTest, SecondPublishReplacesEverything) {
  Html5PublishParams p = params(savePano("first.jpg", 400, 200, wxBITMAP_TYPE_JPEG));
  ASSERT_EQ(CPubHtml5().Publish(p, kResources.string(), nullptr), 0);
  const fs::path o = out(p);
  // Overwriting a written page and a copied script shows that both kinds of file are replaced, not
  // just created when absent.
  std::ofstream(o / "Pano.html") << "stale";
  std::ofstream(o / "js" / "VTload.js") << "stale";
  const auto faceTime = fs::last_write_time(o / "VTscene/Pano/Ipad/Pano_1.jpg");
  // A new range makes the second configuration differ from the first, so finding "-45" proves that
  // it was written again.
  p.panRange = {-45, 0, 45};
  ASSERT_EQ(CPubHtml5().Publish(p, kResources.string(), nullptr), 0);
  EXPECT_EQ(readText(o / "Pano.html"), CPubHtml5::kPageText);
  EXPECT_EQ(readText(o / "js" / "VTload.js"), readText(kResources / "VTload.js"));
  EXPECT_NE(readText(o / "js" / "VTConfig.js").find("\"-45\""), std::string::npos);
  // Equal times are accepted, since two writes close together can fall on the same tick of the
  // file clock.
  EXPECT_GE(fs::last_write_time(o / "VTscene/Pano/Ipad/Pano_1.jpg"), faceTime);
  // Nothing but the tour's own files: no temporary files left behind.
  for (const auto& e : fs::recursive_directory_iterator(o))
    EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
}

TEST_F(TourWriterTest, FailuresStopThePublicationAndSayWhy) {
  const fs::path good = savePano("good.jpg", 400, 200, wxBITMAP_TYPE_JPEG);
  struct Case {
    const char* name;
    fs::path pano;
    fs::path resources;
    int messages;
  } cases[] = {
      {"neither 2:1 nor a strip", savePano("wide.jpg", 300, 200, wxBITMAP_TYPE_JPEG), kResources,
       1},
      {"stacked strip", savePano("tall.jpg", 120, 720, wxBITMAP_TYPE_JPEG), kResources, 1},
      {"panorama does not load", dir.path() / "missing.jpg", kResources, 1},
      {"resource missing", good, dir.path() / "no-resources", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh recorder for each case, so that the count below belongs to this publication alone.
    app_test::UiMessageRecorder recorded;
    const Html5PublishParams p = params(c.pano);
    // Removes what an earlier case may have left, as the cases write to the same place.
    fs::remove_all(out(p));
    EXPECT_EQ(CPubHtml5().Publish(p, c.resources.string(), nullptr), -2);
    EXPECT_EQ(static_cast<int>(recorded.messages().size()), c.messages);
  }

  // A missing parent folder: nothing at all is written, and no message (as before).
  app_test::UiMessageRecorder recorded;
  Html5PublishParams p = params(good);
  p.outputDir = (dir.path() / "absent" / "Pano" / "Html5").string();
  EXPECT_EQ(CPubHtml5().Publish(p, kResources.string(), nullptr), -2);
  EXPECT_FALSE(fs::exists(dir.path() / "absent"));
  EXPECT_TRUE(recorded.messages().empty());
}

// The faces are cut while the panorama is still being decoded; one whose data ends early
// replaces none of the earlier tour's pictures, and says so.
TEST_F(TourWriterTest, ACutShortPanoramaReplacesNoFace) {
  const fs::path pano = dir.path() / "Pano.jpg";
  ASSERT_TRUE(fieldImage(400, true).SaveFile(wxString::FromUTF8(pano.string()), wxBITMAP_TYPE_JPEG));
  const Html5PublishParams p = params(pano);
  ASSERT_EQ(CPubHtml5().Publish(p, kResources.string(), nullptr), 0);
  std::vector<std::pair<fs::path, std::string>> before;
  for (const auto& entry : fs::recursive_directory_iterator(out(p) / "VTscene"))
    if (entry.is_regular_file()) before.emplace_back(entry.path(), readText(entry.path()));
  // Six faces in two sizes and the preview. The count makes sure that the comparison at the end
  // has files to go through.
  ASSERT_EQ(before.size(), 13u);

  const std::string bytes = readText(pano);
  // Nine tenths of the bytes keep the header, so the size is known and cutting can begin before
  // the data runs out. The temporary stream closes at the end of the statement, so the short file
  // is on disk before Publish reads it.
  std::ofstream(pano, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() * 9 / 10);
  app_test::UiMessageRecorder recorded;
  EXPECT_EQ(CPubHtml5().Publish(p, kResources.string(), nullptr), -2);
  ASSERT_EQ(recorded.messages().size(), 1u);
  EXPECT_NE(recorded.messages()[0].find("is cut short"), std::string::npos) << recorded.messages()[0];
  for (const auto& [file, text] : before) EXPECT_EQ(readText(file), text) << file;
}

// A step that fails ends the publication: the later ones do not run.
class FailingConfig : public CPubHtml5 {
 public:
  bool WriteConfigJs(const Html5PublishParams&) override { return false; }
  // Counts the call and still writes the page, so a step run by mistake would show both in
  // laterSteps and as Pano.html on disk.
  bool WriteHtmlPage(const Html5PublishParams& p) override {
    ++laterSteps;
    return CPubHtml5::WriteHtmlPage(p);
  }
  // This and the next override report success, so that only WriteConfigJs can end the publication.
  bool SaveCubicImgs(const Html5PublishParams&, ProgressWapper*) override {
    ++laterSteps;
    return true;
  }
  bool CopyResources(const Html5PublishParams&) override {
    ++laterSteps;
    return true;
  }
  int laterSteps = 0;
};

TEST_F(TourWriterTest, AFailingStepEndsThePublication) {
  const Html5PublishParams p = params(savePano("s.jpg", 400, 200, wxBITMAP_TYPE_JPEG));
  FailingConfig writer;
  EXPECT_EQ(writer.Publish(p, kResources.string(), nullptr), -2);
  EXPECT_EQ(writer.laterSteps, 0);
  // The folders are made before the configuration is written, so they remain after the failure.
  EXPECT_TRUE(fs::is_directory(out(p) / "VTscene"));
  EXPECT_FALSE(fs::exists(out(p) / "Pano.html"));
}

// The second argument says whether a missing folder may be made; with false the call only tells
// whether the folder is there. "/a/b" fails while "/a" is missing and succeeds once it exists, and
// a plain file of that name does not count as a folder.
TEST_F(TourWriterTest, MakeDirMakesOneLevel) {
  const std::string base = dir.path().string();
  EXPECT_TRUE(CPubHtml5::MakeDir(base, false));
  EXPECT_FALSE(CPubHtml5::MakeDir(base + "/a", false));
  EXPECT_FALSE(CPubHtml5::MakeDir(base + "/a/b", true));
  EXPECT_TRUE(CPubHtml5::MakeDir(base + "/a", true));
  EXPECT_TRUE(CPubHtml5::MakeDir(base + "/a/b", true));
  std::ofstream(dir.path() / "file") << "x";
  EXPECT_FALSE(CPubHtml5::MakeDir(base + "/file", true));
}

TEST_F(TourWriterTest, SpheresARowOrTwoOffAreCutWhole) {
  // Off from 2:1 by one row less, one row more, two rows less and one column less. Compare 800 x
  // 380 in the next test, which is refused.
  for (const wxSize size : {wxSize(800, 399), wxSize(800, 401), wxSize(800, 398), wxSize(799, 400)}) {
    SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
    wxImage pano(size.x, size.y);
    pano.SetRGB(wxRect(0, 0, size.x, size.y / 2), 200, 40, 40);  // the sky red, the ground blue
    pano.SetRGB(wxRect(0, size.y / 2, size.x, size.y - size.y / 2), 40, 40, 200);
    const fs::path file = dir.path() / "near.jpg";
    ASSERT_TRUE(pano.SaveFile(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_JPEG));
    const Html5PublishParams p = params(file);
    fs::remove_all(out(p));
    ASSERT_EQ(CPubHtml5().Publish(p, kResources.string(), nullptr), 0);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(imageSize(out(p) / "VTscene/Pano/preview.jpg"), wxSize(768, 128));
    // The horizon lies at row 500 of a side face, so row 200 is sky and row 800 ground. Face 4
    // looks up and face 5 down; the point at 10, 990 lies near a corner of face 5, where an
    // unfilled border would show as another colour.
    const struct {
      int face;
      int x, y;
      bool sky;
    } looks[] = {{0, 500, 200, true}, {0, 500, 800, false}, {2, 500, 200, true},
                 {4, 500, 500, true}, {5, 500, 500, false}, {5, 10, 990, false}};
    for (const auto& look : looks) {
      const fs::path face = out(p) / ("VTscene/Pano/Ipad/Pano_" + std::to_string(look.face) + ".jpg");
      wxImage image(wxString::FromUTF8(face.string()));
      ASSERT_EQ(image.GetSize(), wxSize(1000, 1000));
      // A margin of 12 absorbs JPEG loss and still tells 200 from 40.
      EXPECT_NEAR(image.GetRed(look.x, look.y), look.sky ? 200 : 40, 12) << look.face;
      EXPECT_NEAR(image.GetBlue(look.x, look.y), look.sky ? 40 : 200, 12) << look.face;
    }
  }
}

TEST_F(TourWriterTest, PanoramasWithoutFacesAreRefusedForTheirRealReason) {
  // 2 x 1 has the right shape but is too low to give a face even one pixel wide, so it gets its
  // own message. The other two fail on their proportions, and for them only the code at the start
  // of the message is compared.
  const struct {
    const char* name;
    int width, height;
    const char* message;
  } cases[] = {
      {"two by one", 2, 1, "#0012005 The panorama is too small to be cut into cube faces."},
      {"3:2", 300, 200, "#0012002"},
      {"twenty rows short", 800, 380, "#0012002"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Html5PublishParams p = params(savePano("odd.png", c.width, c.height, wxBITMAP_TYPE_PNG));
    fs::remove_all(out(p));
    app_test::UiMessageRecorder recorded;
    EXPECT_EQ(CPubHtml5().Publish(p, kResources.string(), nullptr), -2);
    ASSERT_EQ(recorded.messages().size(), 1u);
    EXPECT_EQ(recorded.messages()[0].rfind(c.message, 0), 0u) << recorded.messages()[0];
    // The message must give the cause in the panorama, not a later failure to write the preview.
    EXPECT_EQ(recorded.messages()[0].find("preview.jpg"), std::string::npos);
    EXPECT_FALSE(fs::exists(out(p) / "VTscene/Pano/preview.jpg"));
  }
}

TEST_F(TourWriterTest, AFolderThatIsALinkIsNamedAndNotEntered) {
  const Html5PublishParams p = params(savePano("s.jpg", 400, 200, wxBITMAP_TYPE_JPEG));
  const fs::path elsewhere = dir.path() / "elsewhere";
  // The empty string stands for the output folder itself; the others are folders at different
  // depths inside it.
  for (const char* place : {"", "js", "VTscene/Pano", "VTscene/Pano/Iphone"}) {
    SCOPED_TRACE(place);
    // remove_all deletes a link, not the folder it points to, so the link of the round before goes
    // here and its target is cleared separately.
    fs::remove_all(out(p));
    fs::remove_all(elsewhere);
    fs::create_directories(elsewhere);
    const fs::path link = std::string(place).empty() ? out(p) : out(p) / place;
    // The folders above the link are real ones, which leaves the link as the only obstacle.
    fs::create_directories(link.parent_path());
    fs::create_directory_symlink(elsewhere, link);
    app_test::UiMessageRecorder recorded;
    EXPECT_EQ(CPubHtml5().Publish(p, kResources.string(), nullptr), -2);
    // A publication that followed the link would have left files or folders here.
    EXPECT_TRUE(fs::is_empty(elsewhere));
    ASSERT_EQ(recorded.messages().size(), 1u);
    EXPECT_NE(recorded.messages()[0].find(link.string() + "\" is a link"), std::string::npos)
        << recorded.messages()[0];
  }
  // The link from the last round is still in place. It points to an existing folder, yet MakeDir
  // does not accept it as one.
  EXPECT_FALSE(CPubHtml5::MakeDir((out(p) / "VTscene/Pano/Iphone").string(), true));
}

}  // namespace
