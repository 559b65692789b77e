// A photo that changed on disk after it was loaded: a job never stitches the old features of
// it, and the check before a stitch reads it again or names it.
#include "pipeline_test_support.h"

#include "photos/FileStamp.h"
#include "stitch/ChangedPhotos.h"
#include "stitch/jobs/PreViewPano.h"
#include "stitch/jobs/StitchResult.h"
#include "stitch/jobs/VelmoraJob.h"
#include "stitch/zsift/KeyPoint.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <tuple>

using namespace pipeline_test;
namespace fs = std::filesystem;

namespace {

// Source pictures are only read; every test works on copies, so a change made by one case cannot
// reach another or the test data.
const fs::path kGrid6 = fs::path(VELMORA_TEST_DATA) / "photos" / "grid6";
constexpr double kGrid6Hfov = 43.6;

// Each test loads three photos, disturbs the file at `changed` through replace(), then looks at
// what a job or the check before a stitch makes of it. The LmqData stays the same object across
// the change, so it still holds what was read and detected before.
class ChangedPhoto : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initToolkit(); }

  void SetUp() override {
    // Needs VELMORA_HOME in the environment. The folder carries the running test's name, so tests
    // do not share files.
    dir = fs::path(std::getenv("VELMORA_HOME")) / "changed" /
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Tests call SetUp again for every case, and this clears what the last case left: a replaced,
    // shortened or missing photo, or a helper file beside it.
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* name : {"view00.png", "view01.png", "view02.png"})
      fs::copy_file(kGrid6 / name, dir / name);
    changed = dir / "view02.png";
  }

  boost::shared_ptr<LmqData> load() {
    return loadPhotos({(dir / "view00.png").string(), (dir / "view01.png").string(),
                       changed.string()},
                      kGrid6Hfov);
  }

  // Detection and matching for real; no remapping or blending.
  void run(const boost::shared_ptr<LmqData>& project, EventSink& sink,
           ZerivBase::CPVector* points = nullptr) {
    BlendHook blender;
    PreViewPano job(project, std::make_unique<RecordingDocument>());
    // Run returns before the sink is drained, so callers find the events of the whole run in the
    // sink.
    VelmoraJob(&job).Run(&progress, &sink);
    sink.drain();
    // Taken from the job while it still exists; it ends with this function.
    if (points) *points = job.GetControlPoints();
  }

  // Something else at the photo's name, its time set apart from the loaded one.
  void replace(const std::function<void(const fs::path&)>& change) {
    // Read before the change, since afterwards the old time is gone. Adding to the old time rather
    // than using the present one gives a difference of exactly 5 s, however soon after the load
    // the change comes. A deleted file has no time to set.
    const auto before = fs::last_write_time(changed);
    change(changed);
    if (fs::exists(changed)) fs::last_write_time(changed, before + std::chrono::seconds(5));
  }

  fs::path dir, changed;
  RecordingProgress progress;
};

// One way to disturb the photo and what the check should make of it. `sameSizeAfter` matters only
// when `rereads` is true, and `why` only when it is false.
struct Change {
  const char* name;
  std::function<void(const fs::path&)> apply;
  bool rereads;        // the check before a stitch reads it again
  bool sameSizeAfter;  // ... and it still fits the others
  const char* why;     // else what the message says of it
};

// The first two leave a readable picture, the last three none. Cutting to a third keeps the start
// of the file, so a 900000-byte PNG keeps its header and its first 300000 bytes but not all its
// pixels.
const Change kChanges[] = {
    {"another picture of the same size",
     [](const fs::path& p) { fs::copy_file(kGrid6 / "view05.png", p, fs::copy_options::overwrite_existing); },
     true, true, ""},
    {"a picture of another size",
     [](const fs::path& p) {
       wxImage picture(wxString::FromUTF8((kGrid6 / "view05.png").string()));
       picture.Rescale(640, 480).SaveFile(wxString::FromUTF8(p.string()), wxBITMAP_TYPE_PNG);
     },
     true, false, ""},
    {"deleted", [](const fs::path& p) { fs::remove(p); }, false, false, "does not exist"},
    {"a text file", [](const fs::path& p) { std::ofstream(p, std::ios::trunc) << "notes\n"; },
     false, false, "cannot be read as a picture"},
    {"cut short", [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) / 3); }, false,
     false, "cannot be read as a picture"},
};

TEST_F(ChangedPhoto, AJobNeverStitchesAChangedPhotoFromItsOldFeatures) {
  for (const Change& c : kChanges) {
    SCOPED_TRACE(c.name);
    // The framework has already run SetUp once for the test; the later cases need the original
    // photo back.
    SetUp();
    auto project = load();
    EventSink first;
    // Shows that the untouched set gets through, so the failure below comes from the change, and
    // leaves the project holding the old features.
    run(project, first);
    ASSERT_TRUE(first.codes.empty()) << first.texts[0];

    replace(c.apply);
    EventSink sink;
    run(project, sink);
    EXPECT_TRUE(sink.doneKinds.empty()) << "no stale success";
    // Comparing the whole list demands exactly one failure event and no other code.
    ASSERT_EQ((std::vector<int>{qvEVENT_STITCH_FAILED}), sink.codes);
    EXPECT_NE(std::string::npos, sink.texts[0].find(changed.string())) << sink.texts[0];
  }
}

TEST_F(ChangedPhoto, TheCheckBeforeAStitchReadsItAgainOrNamesIt) {
  for (const Change& c : kChanges) {
    SCOPED_TRACE(c.name);
    SetUp();
    auto project = load();
    EventSink untouched;
    ZerivBase::CPVector before;
    run(project, untouched, &before);
    ASSERT_TRUE(untouched.codes.empty()) << untouched.texts[0];
    // A copy of the list, so it outlasts the refresh, which empties the photo's own.
    const auto oldPoints = project->FindImage(wxString::FromUTF8(changed.string()))->GetKeypoints();
    // Switched off by hand so that finding it on below proves the refresh did it.
    project->autoMatch = false;

    replace(c.apply);
    const PhotoRefresh refresh = RefreshChangedPhotos(*project);
    const std::string message = ChangedPhotosMessage(refresh);
    OriginalImage* photo = project->FindImage(wxString::FromUTF8(changed.string()));
    if (!c.rereads) {
      ASSERT_EQ(1u, refresh.problems.size());
      EXPECT_TRUE(refresh.reread.empty());
      EXPECT_NE(std::string::npos, message.find(changed.string())) << message;
      EXPECT_NE(std::string::npos, message.find(c.why)) << message;
      // An unusable photo leaves nothing to stitch, so its case ends with the message.
      continue;
    }
    EXPECT_TRUE(message.empty()) << message;
    ASSERT_EQ(1u, refresh.reread.size());
    EXPECT_EQ(wxString::FromUTF8(changed.string()), refresh.reread[0]);
    EXPECT_TRUE(project->autoMatch) << "the old matches are not kept";
    EXPECT_TRUE(photo->GetKeypoints().empty());
    EXPECT_EQ(c.sameSizeAfter, project->AllImagesSameSize());
    // The 640 x 480 picture no longer fits the other two; its case ends before the stitch.
    if (!c.sameSizeAfter) continue;

    // The stitch now works from the new picture: new features, new matches.
    EventSink sink;
    ZerivBase::CPVector after;
    run(project, sink, &after);
    ASSERT_TRUE(sink.codes.empty()) << sink.texts[0];
    const auto newPoints = photo->GetKeypoints();
    EXPECT_FALSE(newPoints.empty());
    // The sizes are compared first: std::equal walks the second list as far as the first one goes
    // and would run past the end of a shorter one.
    const bool samePoints =
        oldPoints.size() == newPoints.size() &&
        std::equal(oldPoints.begin(), oldPoints.end(), newPoints.begin(),
                   [](const auto& a, const auto& b) { return a->x == b->x && a->y == b->y; });
    EXPECT_FALSE(samePoints);
    // Reduces each point to its two photo numbers and positions, which tuples can compare; other
    // members, such as the error, do not count.
    const auto places = [](const ZerivBase::CPVector& points) {
      std::vector<std::tuple<unsigned, double, double, unsigned, double, double>> out;
      for (const auto& cp : points) out.emplace_back(cp.image1, cp.x1, cp.y1, cp.image2, cp.x2, cp.y2);
      return out;
    };
    EXPECT_NE(places(before), places(after)) << "not the untouched run's control points";
  }
}

// Two photos fail for different reasons, one deleted and one turned to text, so a check that
// stopped at the first problem would leave a name out.
TEST_F(ChangedPhoto, EveryPhotoThatCannotBeUsedIsNamedInOneMessage) {
  auto project = load();
  replace([](const fs::path& p) { fs::remove(p); });
  const fs::path other = dir / "view00.png";
  const auto before = fs::last_write_time(other);
  // The temporary stream closes at the end of this statement. Were it still open, its late write
  // would overwrite the time set next.
  std::ofstream(other, std::ios::trunc) << "text";
  fs::last_write_time(other, before + std::chrono::seconds(5));
  const std::string message = ChangedPhotosMessage(RefreshChangedPhotos(*project));
  EXPECT_NE(std::string::npos, message.find(changed.string())) << message;
  EXPECT_NE(std::string::npos, message.find(other.string())) << message;
}

}  // namespace

namespace {

// The photo changes after detection, before the remap, which reads the file itself: the job
// fails with a reason that names the photo, never with the old features or an empty reason.
TEST_F(ChangedPhoto, APhotoChangedWhileTheJobRunsFailsTheRemapWithAReason) {
  // The steps are called one by one, not through VelmoraJob, so that the change falls exactly
  // between the optimisation and the remap. The job gets no RecordingDocument here, unlike in
  // run().
  for (const Change& c : kChanges) {
    SCOPED_TRACE(c.name);
    SetUp();
    auto project = load();
    PreViewPano job(project);
    for (const auto& entry : project->Images())
      ASSERT_EQ(0, job.DetectFeatures(entry.second, &progress, 0));
    ASSERT_EQ(0, job.MatchFeatures(&progress)) << job.GetFailureReason();
    ASSERT_EQ(0, job.Optimize(&progress)) << job.GetFailureReason();
    replace(c.apply);
    EXPECT_NE(0, job.ReProject(&progress)) << "no stale success";
    EXPECT_NE(std::string::npos, job.GetFailureReason().find(changed.string())) << job.GetFailureReason();
  }
}

}  // namespace

namespace {

// A copy that keeps the size and the time: only the file's identity and its change time tell.
class SameSizeAndTime : public ChangedPhoto {
 protected:
  // The base goes first because it empties the folder. It also points `changed` at the PNG, which
  // is then moved to the BMP; `other` is the picture to be copied in and is never loaded.
  void SetUp() override {
    ChangedPhoto::SetUp();
    // Uncompressed pictures of one size take the same bytes, whatever they show.
    for (const char* name : {"view00", "view01", "view02", "view05"})
      ASSERT_TRUE(wxImage(wxString::FromUTF8((kGrid6 / (std::string(name) + ".png")).string()))
                      .SaveFile(wxString::FromUTF8((dir / (std::string(name) + ".bmp")).string()), wxBITMAP_TYPE_BMP));
    changed = dir / "view02.bmp";
    other = dir / "view05.bmp";
    // The premise of these tests: with unequal sizes the size alone would give the change away.
    ASSERT_EQ(fs::file_size(changed), fs::file_size(other));
  }

  // Hides the base's load() rather than overriding it, so tests of this fixture get the BMP files
  // and those of the base keep the PNGs.
  boost::shared_ptr<LmqData> load() {
    return loadPhotos({(dir / "view00.bmp").string(), (dir / "view01.bmp").string(), changed.string()},
                      kGrid6Hfov);
  }

  fs::path other;
};

struct Copy {
  const char* name;
  void (*apply)(const fs::path& photo, const fs::path& other);
};

// The first two write into the existing file, which keeps its identity but gets a new change time;
// the move puts a different file at the name. Each puts the old modification time back.
const Copy kCopies[] = {
    {"in place, time kept (cp -p)",
     [](const fs::path& p, const fs::path& o) {
       // Must be read before the copy, which sets a new time.
       const auto time = fs::last_write_time(p);
       fs::copy_file(o, p, fs::copy_options::overwrite_existing);
       fs::last_write_time(p, time);
     }},
    {"rewritten, time taken from a copy of it (touch -r)",
     [](const fs::path& p, const fs::path& o) {
       const fs::path reference = p.string() + ".ref";
       // copy_file refuses an existing target, so this relies on the folder being fresh for each
       // case. The copy does not carry the time over, hence the next line.
       fs::copy_file(p, reference);
       fs::last_write_time(reference, fs::last_write_time(p));
       std::ofstream(p, std::ios::binary | std::ios::trunc) << std::ifstream(o, std::ios::binary).rdbuf();
       fs::last_write_time(p, fs::last_write_time(reference));
     }},
    {"moved into its place (mv)",
     [](const fs::path& p, const fs::path& o) {
       const fs::path incoming = p.string() + ".new";
       fs::copy_file(o, incoming);
       // Set before the move, because a rename keeps the file's modification time.
       fs::last_write_time(incoming, fs::last_write_time(p));
       fs::rename(incoming, p);
     }},
};

// The kernel's file clock ticks in jiffies: a change within the tick of the load would carry
// the load's change time.
void waitForTheFileClock() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

TEST_F(SameSizeAndTime, ACopyThatKeepsSizeAndTimeCountsAsChanged) {
  for (const Copy& c : kCopies) {
    SCOPED_TRACE(c.name);
    SetUp();
    auto project = load();
    OriginalImage* photo = project->FindImage(wxString::FromUTF8(changed.string()));
    ASSERT_NE(nullptr, photo);
    const FileStamp loaded = photo->loadedStamp();
    // Must stand between the load and the copy. At 100 ticks a second a tick lasts 10 ms, so 20 ms
    // is sure to reach a later one.
    waitForTheFileClock();
    c.apply(changed, other);
    const FileStamp now = StampOfFile(wxString::FromUTF8(changed.string()));
    // Equal size and time show that the copy did hide itself, so the inequality below has to come
    // from the other parts of the stamp.
    ASSERT_EQ(loaded.size, now.size);
    ASSERT_EQ(loaded.modifiedNs, now.modifiedNs);
    EXPECT_NE(loaded, now);
    EXPECT_TRUE(photo->fileChangedSinceLoad());

    // A job stitches nothing from the old features; the check before a stitch reads it again.
    EventSink sink;
    run(project, sink);
    EXPECT_TRUE(sink.doneKinds.empty()) << "no stale success";
    ASSERT_EQ((std::vector<int>{qvEVENT_STITCH_FAILED}), sink.codes);
    EXPECT_NE(std::string::npos, sink.texts[0].find(changed.string())) << sink.texts[0];
    const PhotoRefresh refresh = RefreshChangedPhotos(*project);
    ASSERT_EQ(1u, refresh.reread.size()) << ChangedPhotosMessage(refresh);
    // Reading again must renew the stamp as well, or the photo would count as changed before every
    // later stitch.
    EXPECT_FALSE(photo->fileChangedSinceLoad());
  }
}

// Replaced while the remap reads it: the panorama would be neither picture, so the job fails.
TEST_F(SameSizeAndTime, APhotoReplacedDuringTheRemapFailsTheJob) {
  for (const Copy& c : kCopies) {
    SCOPED_TRACE(c.name);
    SetUp();
    auto project = load();
    auto document = std::make_unique<RecordingDocument>();
    // Set before the document is moved into the job. The references it captures stay valid, as the
    // job ends within the same turn of the loop.
    document->onRemap = [&] {
      waitForTheFileClock();
      c.apply(changed, other);
    };
    BlendHook blender;
    PreViewPano job(project, std::move(document));
    for (const auto& entry : project->Images())
      ASSERT_EQ(0, job.DetectFeatures(entry.second, &progress, 0));
    ASSERT_EQ(0, job.MatchFeatures(&progress)) << job.GetFailureReason();
    ASSERT_EQ(0, job.Optimize(&progress)) << job.GetFailureReason();
    // The photo is still unchanged when this call starts, so a look at the file before the remap
    // alone would let it through; it has to be compared again afterwards.
    EXPECT_NE(0, job.ReProject(&progress)) << "no stale success";
    EXPECT_NE(std::string::npos, job.GetFailureReason().find(changed.string())) << job.GetFailureReason();
  }
}

}  // namespace
