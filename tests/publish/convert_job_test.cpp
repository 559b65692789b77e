/*
 * Runs whole conversion jobs between a sphere panorama and a strip of six cube faces, and checks
 * the events they send, the messages the user gets and the files they leave. The fixture supplies
 * a temporary folder, a message recorder and a progress worker whose events land in a recording
 * handler. A test makes a source, starts a job through run(), which pumps events until the job's
 * last sign, and then looks at the records and the folder. The handler and the worker serve every
 * job of a test, so events are cleared between jobs and a cancelled worker is resumed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell/UiNotifier.h"
#include "publish/CConvertJob.h"
#include "publish/CubeFaceSize.h"
#include "tests/shell/small_disk.h"
#include "tests/shell/ui_message_recorder.h"
#include "tests/publish/conversion_test_support.h"

using namespace publish_test;
namespace fs = std::filesystem;

namespace {

// Reads in binary so that files can be compared byte for byte. A file that cannot be opened gives
// an empty string.
std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

wxString wx(const fs::path& p) { return wxString::FromUTF8(p.string()); }

class ConvertJobTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureWxWithImages(); }

  // Runs the job and waits for its last sign: 1013 when it was asked for, else the dialog's 100
  // (1009), else the cancel notice.
  void run(CConvertJob* job, int lastCode) {
    // A failed ASSERT in this helper leaves only run(), not the test that called it, so callers
    // still check the events they are about to use.
    ASSERT_EQ(job->Run(), wxTHREAD_NO_ERROR);
    ASSERT_TRUE(progress.waitFor(lastCode));
    // Anything the job sends after its last sign would be a fault: give it a moment to show.
    app_test::PumpUntil([] { return false; }, std::chrono::milliseconds(50));
  }
  // Writes a picture of one flat colour, as these tests care about its size and not its content.
  // The format is always JPEG, whatever extension the name has.
  fs::path saveField(const std::string& name, int width, int height) {
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), 100, 150, 200);
    fs::path p = dir.path() / name;
    EXPECT_TRUE(image.SaveFile(wx(p), wxBITMAP_TYPE_JPEG));
    return p;
  }
  const RecordingHandler& events() const { return progress.handler; }

  // Members are destroyed in reverse order, so the worker and its handler go before the message
  // recorder and the folder.
  app_test::TempFolder dir;
  app_test::UiMessageRecorder messages;
  RecordedProgress progress;
};

TEST_F(ConvertJobTest, ShapeRuleTellsSphereFromStrip) {
  struct Case {
    int w, h, type;
  } cases[] = {{4000, 2000, 1}, {7200, 1200, 2}, {1200, 7200, 2}, {3000, 2000, 0}, {0, 0, 0}};
  // The rule looks at shape alone: 2:1 is a sphere (1), 6:1 and 1:6 are strips (2), and the rest,
  // an empty size included, is neither (0). A 1:6 strip is recognised here although a job given
  // one ends without a result, as a later test checks.
  for (const Case& c : cases) EXPECT_EQ(CConvertJob::DetectPanoType(c.w, c.h), c.type);
}

TEST_F(ConvertJobTest, ImageJobsPostTheConvertedImage) {
  // The job gets a pointer to this local image, which therefore has to stay alive until run() has
  // seen the result.
  wxImage sphere = fieldImage(2000);
  run(new CConvertJob(&sphere, &progress.handler, &progress.worker, false), qvEVENT_CUBE_MADE);
  const Recorded* cube = events().find(qvEVENT_CUBE_MADE);
  ASSERT_NE(cube, nullptr);
  // The face is 0.6 of the sphere's height: 0.6 * 2000 = 1200, and six faces side by side make
  // 7200.
  EXPECT_EQ(cube->width, 7200);
  EXPECT_EQ(cube->height, 1200);
  EXPECT_EQ(cube->value, 1);
  EXPECT_EQ(events().count(qvEVENT_OPEN_FOLDER), 0);
  EXPECT_EQ(events().percents().back(), 100);

  wxImage strip(7200, 1200);
  // The pointer in cube refers to an element of this vector and must not be used after the clear.
  progress.handler.events.clear();
  run(new CConvertJob(&strip, &progress.handler, &progress.worker, false), qvEVENT_SPHERE_MADE);
  const Recorded* back = events().find(qvEVENT_SPHERE_MADE);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->width, 3998);
  EXPECT_EQ(back->height, 1999);
  EXPECT_TRUE(messages.messages().empty());
}

TEST_F(ConvertJobTest, PathJobSavesTheTargetAndOpensItsFolder) {
  fs::path source = saveField("pano.jpg", 400, 200);
  fs::path target = dir.path() / "cube.png";
  run(new CConvertJob(wx(source), wx(target), &progress.handler, &progress.worker, true),
      qvEVENT_OPEN_FOLDER);
  const Recorded* made = events().find(qvEVENT_CUBE_MADE);
  ASSERT_NE(made, nullptr);
  // A path job reports 0 and the target's path, where the image job above reports 1 and carries
  // the picture itself.
  EXPECT_EQ(made->value, 0);
  EXPECT_EQ(made->text, target.string());
  EXPECT_EQ(events().find(qvEVENT_OPEN_FOLDER)->text, dir.path().string());
  wxImage saved(wx(target));
  // A height of 200 gives a face of 0.6 * 200 = 120, so the strip is 720 x 120.
  EXPECT_EQ(saved.GetWidth(), 720);
  EXPECT_EQ(saved.GetHeight(), 120);
  // Only the target is left: no temporary file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
  EXPECT_TRUE(messages.messages().empty());
}

TEST_F(ConvertJobTest, TheSphereOfACubeSaveBecomesAStripOfTheFaceChosen) {
  // Odd and even faces, the dialog's lowest among them; the save stitched the sphere at the
  // height the frame derives from the face.
  for (int face : {466, 799, 20, 600}) {
    SCOPED_TRACE(face);
    // The height derived from the face and the face the job derives from that height must undo
    // each other. A face one pixel off would already make the strip six pixels too wide or too
    // narrow.
    const int height = cube_face_size::sphereForFace(face);
    fs::path source = saveField("sphere" + std::to_string(face) + ".jpg", 2 * height, height);
    fs::path target = dir.path() / ("cube" + std::to_string(face) + ".png");
    progress.handler.events.clear();
    run(new CConvertJob(wx(source), wx(target), &progress.handler, &progress.worker, true),
        qvEVENT_OPEN_FOLDER);
    ASSERT_NE(events().find(qvEVENT_CUBE_MADE), nullptr);
    wxImage saved(wx(target));
    EXPECT_EQ(saved.GetWidth(), 6 * face);
    EXPECT_EQ(saved.GetHeight(), face);
  }
  EXPECT_TRUE(messages.messages().empty());
}

TEST_F(ConvertJobTest, NeitherShapeOnlyOpensTheFolderAndSaysWhy) {
  fs::path source = saveField("wide.jpg", 300, 200);
  run(new CConvertJob(wx(source), wx(dir.path() / "out.jpg"), &progress.handler,
                      &progress.worker, true),
      qvEVENT_OPEN_FOLDER);
  // At 3:2 the picture is neither shape, so no result is sent, yet the dialog still has to close
  // and the folder still opens.
  EXPECT_EQ(events().count(qvEVENT_CUBE_MADE) + events().count(qvEVENT_SPHERE_MADE), 0);
  EXPECT_EQ(events().count(qvEVENT_PROGRESS_OVER), 1);
  EXPECT_EQ(messages.messages().size(), 1u);
  EXPECT_FALSE(fs::exists(dir.path() / "out.jpg"));
}

TEST_F(ConvertJobTest, JobsWithoutAResultCloseTheDialogAndTellTheUserOnce) {
  fs::path broken = dir.path() / "broken.jpg";
  std::ofstream(broken) << "not a picture";
  fs::path sphere = saveField("pano.jpg", 400, 200);
  wxImage stacked(120, 720);
  struct Case {
    const char* name;
    wxString source, target;
    const wxImage* image;
    // A path job opens the folder even when loading or saving fails, but not when the source is
    // missing. The image job opens none, although it is started with the same flag.
    int folderEvents;
  } cases[] = {
      {"missing source", wx(dir.path() / "gone.jpg"), wx(dir.path() / "o.jpg"), nullptr, 0},
      {"unreadable file", wx(broken), wx(dir.path() / "o.jpg"), nullptr, 1},
      {"unwritable target", wx(sphere), wx(dir.path() / "no" / "such" / "o.jpg"), nullptr, 1},
      {"unknown target format", wx(sphere), wx(dir.path() / "o.xyz"), nullptr, 1},
      {"stacked strip", wxString(), wxString(), &stacked, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has a recorder of its own, so a message from one case cannot count for the next.
    app_test::UiMessageRecorder recorded;
    progress.handler.events.clear();
    CConvertJob* job =
        c.image ? new CConvertJob(c.image, &progress.handler, &progress.worker, true)
                : new CConvertJob(c.source, c.target, &progress.handler, &progress.worker, true);
    // The closing of the dialog is the sign to wait for because all the cases share it; waiting
    // for the folder event would time out where none is due. The short pump at the end of run()
    // lets a folder event that follows still be counted.
    run(job, qvEVENT_PROGRESS_OVER);
    EXPECT_EQ(recorded.messages().size(), 1u);
    EXPECT_EQ(events().count(qvEVENT_CUBE_MADE) + events().count(qvEVENT_SPHERE_MADE), 0);
    EXPECT_EQ(events().count(qvEVENT_OPEN_FOLDER), c.folderEvents);
  }
  EXPECT_FALSE(fs::exists(dir.path() / "o.jpg"));
  EXPECT_FALSE(fs::exists(dir.path() / "o.xyz"));
}

TEST_F(ConvertJobTest, FailedOrCancelledInPlaceJobLeavesTheSphereAsItWas) {
  // A JPEG under a name no image writer knows: it loads by its content, its save fails.
  fs::path odd = dir.path() / "pano.xyz";
  fs::copy_file(saveField("pano.jpg", 400, 200), odd);
  const std::string before = readBytes(odd);
  // Source and target are the same file, so a save that wrote straight into the target would
  // destroy the only sphere.
  run(new CConvertJob(wx(odd), wx(odd), &progress.handler, &progress.worker, true),
      qvEVENT_OPEN_FOLDER);
  EXPECT_EQ(readBytes(odd), before);
  EXPECT_EQ(events().count(qvEVENT_CUBE_MADE), 0);
  EXPECT_EQ(messages.messages().size(), 1u);

  fs::path jpg = dir.path() / "big.jpg";
  fs::copy_file(saveField("big-src.jpg", 2000, 1000), jpg);
  const std::string original = readBytes(jpg);
  progress.handler.events.clear();
  // Cancelling before the job starts makes the outcome independent of how fast the conversion
  // runs.
  progress.worker.Cancel();
  run(new CConvertJob(wx(jpg), wx(jpg), &progress.handler, &progress.worker, true),
      qvEVENT_OPEN_FOLDER);
  EXPECT_EQ(events().count(qvEVENT_PROGRESS_CANCEL), 1);
  EXPECT_EQ(events().count(qvEVENT_CUBE_MADE), 0);
  EXPECT_EQ(messages.messages().size(), 1u);  // the cancel added none
  EXPECT_EQ(readBytes(jpg), original);
  // Takes the worker out of its cancelled state again.
  progress.worker.Resume();
}

// While the user is asked whether to cancel the job, the conversion waits (held at its next
// report and before its file goes in place): yes keeps the earlier file byte for byte and leaves
// no temporary, no lets the strip replace it.
TEST_F(ConvertJobTest, AHeldJobWritesNothingUntilTheAnswer) {
  const fs::path source = saveField("held-sphere.jpg", 1000, 500);
  const fs::path target = dir.path() / "held-cube.jpg";
  struct Case {
    const char* answer;
    bool cancel;
  } cases[] = {{"yes: cancel", true}, {"no: go on", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // Known content is written anew for each case, so any replacement shows up in the comparison.
    std::ofstream(target, std::ios::binary) << "the earlier cube";
    progress.handler.events.clear();
    // The hold has to come before the start, or a quick job could finish before it takes effect.
    progress.worker.Hold();
    auto* job = new CConvertJob(wx(source), wx(target), &progress.handler, &progress.worker, true);
    // The job is started directly because run() would wait for a last sign that cannot come while
    // the worker is held.
    ASSERT_EQ(job->Run(), wxTHREAD_NO_ERROR);
    // Unheld, the whole job takes a fraction of this.
    app_test::PumpUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(readBytes(target), "the earlier cube") << "replaced while held";
    EXPECT_EQ(events().count(qvEVENT_OPEN_FOLDER), 0) << "the job ended while held";
    // The answer is set before the release; the other way round, the job could put its strip in
    // place before it noticed the cancel.
    if (c.cancel) progress.worker.Cancel();
    progress.worker.Release();
    ASSERT_TRUE(progress.waitFor(qvEVENT_OPEN_FOLDER));
    if (c.cancel) {
      EXPECT_EQ(readBytes(target), "the earlier cube");
      EXPECT_EQ(events().count(qvEVENT_CUBE_MADE), 0);
    } else {
      // The sphere is 500 high, so the face is 300 and the strip 1800 x 300.
      EXPECT_EQ(wxImage(wx(target)).GetSize(), wxSize(1800, 300));
    }
    // The source and the target: no temporary beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
    // Without this the second case would start with the worker still cancelled.
    progress.worker.Resume();
  }
  EXPECT_TRUE(messages.messages().empty());
}

TEST_F(ConvertJobTest, SpheresARowOrTwoOffAreConvertedAsSpheres) {
  const struct {
    int width, height;
    int faceSize;
  } cases[] = {{2000, 999, 599}, {2000, 998, 598}, {2000, 1001, 600}, {1999, 1000, 600}};
  // The face follows the height with the fraction dropped: 998 gives 598.8 and so 598. The last
  // row shows that the width does not count, since 0.3 * 1999 = 599.7 would give 599 and not 600.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    progress.handler.events.clear();
    const fs::path source = saveField("near.jpg", c.width, c.height);
    const fs::path target = dir.path() / "near-cube.jpg";
    run(new CConvertJob(wx(source), wx(target), &progress.handler, &progress.worker, true),
        qvEVENT_OPEN_FOLDER);
    EXPECT_EQ(events().count(qvEVENT_CUBE_MADE), 1);
    wxImage cube(wx(target));
    EXPECT_EQ(cube.GetSize(), wxSize(6 * c.faceSize, c.faceSize));
  }
  EXPECT_TRUE(messages.messages().empty());
}

TEST_F(ConvertJobTest, ASaveThatRunsOutOfSpaceLeavesTheTargetAsItWasAndSaysWhy) {
  app_test::SmallDisk disk;
  SKIP_WITHOUT_SMALL_DISK(disk);
  // Noise, so that the strip needs more room than is left.
  wxImage noise(1600, 800);
  unsigned char* p = noise.GetData();
  // Neighbouring bytes differ widely, which JPEG compresses badly. The product reaches about
  // 3.04e10 at the last byte, which needs a 64-bit long.
  for (long i = 0; i < 3L * 1600 * 800; ++i) p[i] = static_cast<unsigned char>((i * 7919) ^ (i >> 5));
  const fs::path sphere = disk.root() / "pano.jpg";
  ASSERT_TRUE(noise.SaveFile(wx(sphere), wxBITMAP_TYPE_JPEG));
  const std::string original = readBytes(sphere);
  const fs::path other = disk.root() / "cube.jpg";
  std::ofstream(other) << "the user's older cube";
  const struct {
    const char* name;
    fs::path target;
  } cases[] = {{"in place", sphere}, {"onto another file", other}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = readBytes(c.target);
    // The room is cut down only after the sphere and the older cube are on the disk, so it is the
    // job's own save that fails.
    disk.FillLeaving(64 * 1024);
    progress.handler.events.clear();
    app_test::UiMessageRecorder recorded;
    run(new CConvertJob(wx(sphere), wx(c.target), &progress.handler, &progress.worker, true),
        qvEVENT_OPEN_FOLDER);
    EXPECT_EQ(events().count(qvEVENT_CUBE_MADE), 0);
    ASSERT_EQ(recorded.messages().size(), 1u);
    // The message has to name the target as well as the system's reason, so that the user knows
    // which file was not saved.
    EXPECT_NE(recorded.messages()[0].find(c.target.string()), std::string::npos);
    EXPECT_NE(recorded.messages()[0].find("No space left on device"), std::string::npos)
        << recorded.messages()[0];
    // Comparing inside EXPECT_TRUE keeps a failure from printing both files' binary content.
    EXPECT_TRUE(readBytes(c.target) == before);
    EXPECT_TRUE(readBytes(sphere) == original);
    for (const auto& entry : fs::directory_iterator(disk.root()))
      EXPECT_NE(entry.path().filename().string().front(), '.') << "temporary left: " << entry.path();
  }
}

TEST_F(ConvertJobTest, ASourceOfTheCallersOwnGoesWhateverTheConversionGave) {
  const struct {
    const char* name;
    int width, height;
    const char* target;
    int cubes;
  } cases[] = {{"converted", 400, 200, "cube.jpg", 1},
               {"neither shape", 300, 200, "cube.jpg", 0},
               {"target not written", 400, 200, "cube.xyz", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    progress.handler.events.clear();
    const fs::path source = saveField("source.jpg", c.width, c.height);
    const fs::path target = dir.path() / c.target;
    app_test::UiMessageRecorder recorded;
    // The last argument hands the source file over to the job, which then removes it. The tests
    // above leave it out, and their sources stay in the folder.
    run(new CConvertJob(wx(source), wx(target), &progress.handler, &progress.worker, true, true),
        qvEVENT_OPEN_FOLDER);
    EXPECT_EQ(events().count(qvEVENT_CUBE_MADE), c.cubes);
    // The third case has a proper sphere but a target extension no image writer knows, so the
    // conversion runs and only the save fails.
    EXPECT_EQ(fs::exists(target), c.cubes == 1);
    EXPECT_FALSE(fs::exists(source));
    // The first two cases share a target name, so a cube left by the first would make the second
    // look converted. Removing a file that does not exist is no error.
    fs::remove(target);
  }
}

}  // namespace
