// Two runs that save the same panorama and publish the same tour at once: whichever ends last,
// every part of the tour shows one and the same picture, and a run that waited for the other's
// publish does not fail for the wait.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/init.h>

#include "tests/cli/program_run.h"

namespace fs = std::filesystem;

namespace {

// The share of blue in a picture: about 0.3 from the first run's photos, below 0.1 from the
// second's, which have none. -1 when it cannot be
// read, 0 for a black one.
double BlueShare(const fs::path& file) {
  wxImage image;
  if (!image.LoadFile(wxString::FromUTF8(file.string()))) return -1;
  const unsigned char* p = image.GetData();
  double blue = 0, all = 0;
  for (long i = 0, n = long(image.GetWidth()) * image.GetHeight(); i < n; ++i, p += 3) {
    blue += p[2];
    all += p[0] + p[1] + p[2];
  }
  return all > 0 ? blue / all : 0;
}

TEST(TourRace, TwoRunsIntoOneTourLeaveOnePicture) {
  static wxInitializer toolkit;
  wxInitAllImageHandlers();
  std::string templ = (fs::temp_directory_path() / "velmora-race-XXXXXX").string();
  ASSERT_NE(mkdtemp(templ.data()), nullptr);
  const fs::path root = templ;
  const std::string data = fs::absolute(VELMORA_TEST_DATA "/photos/grid6/").lexically_normal().string();
  std::vector<std::string> plain, blueless;
  for (int i = 0; i < 6; ++i) {
    const std::string name = "view0" + std::to_string(i) + ".png";
    plain.push_back(data + name);
    wxImage photo(wxString::FromUTF8(data + name));
    ASSERT_TRUE(photo.IsOk());
    unsigned char* p = photo.GetData();
    for (long k = 0, n = long(photo.GetWidth()) * photo.GetHeight(); k < n; ++k) p[3 * k + 2] = 0;
    blueless.push_back((root / name).string());
    ASSERT_TRUE(photo.SaveFile(wxString::FromUTF8(blueless.back()), wxBITMAP_TYPE_PNG));
  }
  const std::vector<std::string> env = {"VELMORA_HOME=" + (root / "home").string(), "TMPDIR=" + root.string()};
  const std::vector<std::string> options = {"--lens", "normal", "--hfov", "43.6", "--width", "1000",
                                            "-o", (root / "pano.jpg").string(), "--publish", (root / "tour").string()};
  const fs::path html5 = root / "tour" / "Html5" / "VTscene" / "tour";
  // The photos cover only the front face: the others are black in both runs.
  const std::vector<fs::path> parts = {root / "tour" / "Flash" / "scene" / "tour.jpg", html5 / "preview.jpg",
                                       html5 / "Ipad" / "tour_2.jpg", html5 / "Iphone" / "tour_2.jpg"};
  // A few races here; VELMORA_RACE_TRIES asks for more.
  const char* tries = std::getenv("VELMORA_RACE_TRIES");
  const int attempts = tries ? std::max(1, std::atoi(tries)) : 2;
  int mixed = 0, kept = 0;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    SCOPED_TRACE(attempt);
    std::vector<pid_t> runs;
    for (int run = 0; run < 2; ++run) {
      std::vector<std::string> args = options;
      const std::vector<std::string>& photos = run ? blueless : plain;
      args.insert(args.end(), photos.begin(), photos.end());
      runs.push_back(program_run::Start(VELMORA_STITCH, args, root, root / ("run" + std::to_string(run) + ".out"), env));
    }
    // A run whose tour another run replaced while it was written keeps that tour, and says so.
    int made = 0;
    for (int run = 0; run < 2; ++run) {
      const int status = program_run::Wait(runs[run]);
      const std::string out = program_run::Read(root / ("run" + std::to_string(run) + ".out"));
      made += status == 0;
      kept += status != 0;
      if (status != 0) {
        EXPECT_EQ(3, status) << out;
        EXPECT_NE(std::string::npos, out.find("while this one was written, and it is kept")) << out;
      }
    }
    EXPECT_GE(made, 1);
    const bool firstShown = BlueShare(parts[0]) > 0.15;
    bool same = true;
    for (const fs::path& part : parts) {
      const double share = BlueShare(part);
      ASSERT_GE(share, 0) << part;
      EXPECT_EQ(firstShown, share > 0.15) << part << " shows the other run's picture (blue " << share << ")";
      same = same && firstShown == (share > 0.15);
    }
    mixed += !same;
  }
  std::cout << mixed << " mixed tours in " << attempts << " races; " << kept
            << " runs kept the tour the other put in meanwhile\n";
  fs::remove_all(root);
}

}  // namespace
