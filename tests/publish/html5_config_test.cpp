/*
 * Checks the names taken from paths and the configuration text that VTConfigWriter builds from the
 * publish parameters. The text is JavaScript, so parse takes off the assignment and reads the rest
 * as JSON, and panorama goes down to the first panorama, where the tests look at faces, preview
 * and view limits. One test compares the raw text with a stored file, which also fixes the layout
 * that parsing ignores.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <json/reader.h>
#include <json/value.h>

#include "publish/TourNames.h"
#include "publish/VTConfigWriter.h"

namespace {

Html5PublishParams defaults(const std::string& pano) {
  Html5PublishParams p;
  p.panoPath = pano;
  p.tourName = "Pano";
  p.outputDir = "/out/Pano/Html5";
  p.panRange = {-180, 0, 180};
  p.tiltRange = {-90, 0, 90};
  p.fovRange = {10, 70, 100};
  return p;
}

Json::Value parse(const std::string& text) {
  const std::string prefix = "var VTconfig=";
  // One character more than the prefix is compared, so the object's opening brace has to follow
  // the equals sign directly.
  EXPECT_EQ(text.compare(0, prefix.size() + 1, prefix + "{"), 0);
  Json::Value root;
  Json::Reader reader;
  EXPECT_TRUE(reader.parse(text.substr(prefix.size()), root));
  return root;
}

// The result points into root, which has to outlive it. On a const value JsonCpp gives null for a
// missing member instead of adding it, so a gap shows up as an empty string in the checks.
const Json::Value& panorama(const Json::Value& root) {
  return root["VT"]["PanoramaSet"]["Panorama"][0];
}

// Both slashes separate folders, and a leading dot does not start an extension. A face keeps png,
// bmp, jpg or jpeg as it is spelled, so "b.JPEG" gives "JPEG"; the other endings here, and none at
// all, give jpg.
TEST(TourNamesTest, NameAndFaceExtension) {
  struct Case {
    const char* input;
    const char* expected;
  } names[] = {{"Pano", "Pano"}, {"Lobby.old", "Lobby"}, {"/d/tours/Hall.x", "Hall"},
               {"C:\\t\\Roof", "Roof"}, {".hidden", ".hidden"}},
    exts[] = {{"D:\\out\\pano.TIFF", "jpg"}, {"/p/pano.tif", "jpg"}, {"a.png", "png"},
              {"b.JPEG", "JPEG"}, {"c.bmp", "bmp"}, {"d.jpg", "jpg"}, {"noext", "jpg"},
              {"e.", "jpg"}, {"f.gif", "jpg"}, {"dir.png/raw", "jpg"}};
  for (const Case& c : names) EXPECT_EQ(tourBaseName(c.input), c.expected) << c.input;
  for (const Case& c : exts) EXPECT_EQ(tourFaceExtension(c.input), c.expected) << c.input;
}

TEST(VTConfigWriterTest, FacesPreviewAndTypes) {
  const Json::Value root = parse(VTConfigWriter().build(defaults("D:\\out\\pano.TIFF")));
  const Json::Value& pano = panorama(root);
  // The order matters: the position in this list is also the number in the face's file name, so
  // "right" goes with Pano_0 and "bottom" with Pano_5.
  const char* types[] = {"right", "front", "left", "backend", "top", "bottom"};
  struct List {
    const char* member;
    const char* folder;
  } lists[] = {{"VTpc", "Ipad"}, {"VTmoblie", "Iphone"}};
  for (const List& l : lists) {
    const Json::Value& faces = pano["VTimages"][l.member]["VTimage"];
    ASSERT_EQ(faces.size(), 6u);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(faces[i]["attributes"]["VTtype"].asString(), types[i]);
      EXPECT_EQ(faces[i]["attributes"]["VTpath"].asString(),
                std::string("VTscene/Pano/") + l.folder + "/Pano_" + std::to_string(i) + ".jpg");
    }
  }
  EXPECT_EQ(pano["VTimages"]["attributes"]["VTtype"].asString(), "Cube");
  EXPECT_EQ(pano["VTpreview"]["attributes"]["VTpath"].asString(), "VTscene/Pano/preview.jpg");

  const Json::Value png = parse(VTConfigWriter().build(defaults("a.png")));
  EXPECT_EQ(panorama(png)["VTimages"]["VTpc"]["VTimage"][5]["attributes"]["VTpath"].asString(),
            "VTscene/Pano/Ipad/Pano_5.png");
}

TEST(VTConfigWriterTest, ViewValuesAreTruncatedDegrees) {
  Html5PublishParams p = defaults("a.jpg");
  // The values tell truncation from its neighbours: -180.9 has to give -180 where rounding down
  // gives -181, and 69.9 has to give 69 where rounding to nearest gives 70.
  p.panRange = {-180.9, 0.5, 179.99};
  p.tiltRange = {-45.5, 69.9, 45.2};
  const Json::Value root = parse(VTConfigWriter().build(p));
  const Json::Value& prop = panorama(root)["PanoPoperty"];
  EXPECT_EQ(prop["attributes"]["VTtype"].asString(), "custom");
  struct Case {
    const char* view;
    const char *pan, *tilt, *fov;
  } cases[] = {{"VTmin", "-180", "-45", "10"}, {"VTinit", "0", "69", "70"},
               {"VTmax", "179", "45", "100"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    const Json::Value& a = prop[c.view]["attributes"];
    EXPECT_EQ(a["VTpan"].asString(), c.pan);
    EXPECT_EQ(a["VTtilt"].asString(), c.tilt);
    EXPECT_EQ(a["VTfov"].asString(), c.fov);
  }
}

TEST(VTConfigWriterTest, DefaultTextMatchesTheGoldenFile) {
  // Binary mode keeps line ends as stored, since the comparison is byte for byte.
  std::ifstream in(VELMORA_SOURCE_DIR "/tests/publish/data/vtconfig_default.js", std::ios::binary);
  ASSERT_TRUE(in);
  const std::string golden((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(VTConfigWriter().build(defaults("D:\\out\\pano.TIFF")), golden);
}

}  // namespace
