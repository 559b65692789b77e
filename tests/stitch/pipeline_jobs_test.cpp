/*
 * Runs the preview, save and parameter stitch jobs with detection cut short, a document that
 * records what is asked of it and a hook where the blender would work, so that order, progress and
 * outcome can be checked without real photos. A test builds a project, hands it to a job with a
 * document, and lets a VelmoraJob run it. Progress percents land in a RecordingProgress, and the
 * end of the run in an EventSink, as either a failure code or a finished kind. The sink has to be
 * drained before its lists are read. What the blender was given is read back through lastBlend().
 */
#include "pipeline_test_support.h"

#include "stitch/jobs/ParamStitchPano.h"
#include "stitch/jobs/PreViewPano.h"
#include "stitch/jobs/SavePano.h"
#include "stitch/jobs/StitchResult.h"
#include "stitch/jobs/VelmoraJob.h"
#include "stitch/jobs/qvStitchThread.h"
#include "stitch/lens/ImageTypeCode.h"

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <memory>
#include <set>
#include <stdexcept>

using namespace pipeline_test;

namespace {

// Detection without pixels: reports the percent as the detector does.
template <class Job>
class NoPixels : public Job {
 public:
  using Job::Job;
  // The percent is worked out by the calling job, so the values seen in the tests are the job's
  // own. Returning 0 lets the job go on to its next step.
  int DetectFeatures(OriginalImage*, virProgress* progress, int percent) override {
    if (progress) progress->Update(percent, 1);
    return 0;
  }
};

// The progress and the sink gather values for a whole test, which suits tests that run one job.
// Tests that loop over cases and compare whole lists make their own for each case, or earlier
// entries would be counted again.
class PipelineJobs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initToolkit(); }

  // Runs the job through its holder, as the stitch thread does.
  void runJob(Pano& job) {
    VelmoraJob holder(&job);
    // Run gives 0 for a job that failed as well: the blender and exception tests come through here
    // too. Success or failure must therefore be read from the sink, not from this value.
    EXPECT_EQ(0, holder.Run(&progress, &sink));
    sink.drain();
  }

  RecordingProgress progress;
  EventSink sink;
};

// The job receives the document, while out keeps a plain pointer for the test to look through.
// That pointer is set while the job's constructor arguments are evaluated and owns nothing, so use
// it only while the job is alive.
std::unique_ptr<RecordingDocument> recording(RecordingDocument*& out) {
  auto doc = std::make_unique<RecordingDocument>();
  out = doc.get();
  return doc;
}

// The threads of this process, as the system counts them.
std::size_t threadCount() {
  // Linux keeps one directory entry per thread under this path, so the number of entries is the
  // number of threads, the calling one included.
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

TEST_F(PipelineJobs, PreviewReportsTheProgressMapAndFinishesWithTheStitchEvent) {
  BlendHook blender;
  auto project = projectOf(3);
  project->SetControlPoints({point(0, 1, true), point(1, 2, true)});  // clears auto-match
  RecordingDocument* doc = nullptr;
  NoPixels<PreViewPano> job(project, recording(doc));
  runJob(job);

  // With three photos detection reports 0, 6 and 13, which is i * 20 / 3 rounded down. The
  // optimiser ends at 43, the grouping at 45, and the remapping follows. The step back from 71 to
  // 70 is part of the expected sequence, so the list must not be sorted or made to rise.
  EXPECT_EQ((std::vector<int>{0, 6, 13, 40, 43, 45, 46, 71, 70, 100, 100}), progress.values);
  EXPECT_TRUE(sink.codes.empty());
  EXPECT_EQ((std::vector<int>{0}), sink.doneKinds);
  EXPECT_EQ((std::vector<int>{PreViewPano::kPreviewWidth}), doc->remapWidths);
  // The optimised points (with their errors) and the groups go back into the project.
  ASSERT_EQ(2u, project->GetControlPoints().size());
  EXPECT_EQ(0.5, project->GetControlPoints()[0].error);
  EXPECT_EQ(doc->neighbours, project->imageGroups);
  EXPECT_EQ(1, lastBlend().calls);
}

// Photos outside the largest group of connected photos are missing from the panorama: the log
// and the finished event name them, and only them, and the blender is given no layer of theirs.
TEST_F(PipelineJobs, PhotosLeftOutOfThePanoramaAreNamed) {
  // The numbers in groups and leftOut are image indexes in the project. An empty groups list
  // counts as nothing left out. In the last case {0, 2} is the largest group, so 1 and 3 are
  // expected to be named.
  struct Case {
    const char* name;
    std::vector<std::set<unsigned>> groups;
    std::vector<int> leftOut;
  };
  const Case cases[] = {
      {"one group", {{0, 1, 2, 3}}, {}},
      {"no groups recorded", {}, {}},
      {"a lone last photo", {{0, 1, 2}, {3}}, {3}},
      {"a lone first photo", {{0}, {1, 2, 3}}, {0}},
      {"two lone photos", {{1}, {0, 2}, {3}}, {1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlendHook blender;
    auto project = projectOf(4);
    project->SetControlPoints({point(0, 1, true)});
    RecordingDocument* doc = nullptr;
    NoPixels<PreViewPano> job(project, recording(doc));
    doc->groups = c.groups;
    EventSink s;
    RecordingProgress p;
    LogCapture log;
    VelmoraJob(&job).Run(&p, &s);
    s.drain();
    ASSERT_TRUE(s.codes.empty());
    ASSERT_EQ((std::vector<int>{0}), s.doneKinds);
    EXPECT_EQ(c.leftOut.empty(), job.IsSingleGroup());
    // At most one warning, however many photos are left out: two lone photos share a single
    // message.
    ASSERT_GE(1u, log.warnings.size());
    // No warning becomes an empty text, so the next check also proves that a complete panorama
    // finishes with an empty message.
    const std::string warning = log.warnings.empty() ? "" : log.warnings[0];
    EXPECT_EQ(warning, s.doneTexts[0]);
    EXPECT_EQ(c.leftOut.empty(), warning.empty()) << warning;
    for (int i = 0; i < 4; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/photos/img%02d.jpg", i);
      // Compared both ways: a photo left out must be named, and a photo that was placed must not
      // be.
      const bool named = std::find(c.leftOut.begin(), c.leftOut.end(), i) != c.leftOut.end();
      EXPECT_EQ(named, warning.find(name) != std::string::npos) << name;
    }
    // Layers keep the index of their photo and are not renumbered. With photo 0 left out the
    // blender gets 0001, 0002 and 0003. The fixed "000" holds only while indexes have one digit.
    std::vector<std::string> layers;
    for (int i = 0; i < 4; ++i)
      if (std::find(c.leftOut.begin(), c.leftOut.end(), i) == c.leftOut.end())
        layers.push_back(doc->tempPrefix + "000" + std::to_string(i) + ".tif");
    EXPECT_EQ(layers, lastBlend().inputs);
    EXPECT_EQ(static_cast<int>(layers.size()), lastBlend().count);
  }
}

// A saved panorama says the same of the preview it was made from.
TEST_F(PipelineJobs, SavingAPanoramaWithPhotosLeftOutNamesThem) {
  BlendHook blender;
  auto project = projectOf(3);
  // The save works on a document it is lent, here one on the stack, so it is declared before the
  // job and outlives it. Its names and groups are filled by hand, where a preview run would have
  // left them.
  RecordingDocument preview;
  preview.names = {"a", "b", "c"};
  preview.groups = {{0, 1}, {2}};
  NoPixels<SavePano> job(project, &preview, "/out/pano.jpeg", 1, 4000);
  runJob(job);
  ASSERT_EQ((std::vector<int>{1}), sink.doneKinds);
  EXPECT_NE(std::string::npos, sink.doneTexts[0].find("/photos/img02.jpg"));
  EXPECT_EQ(std::string::npos, sink.doneTexts[0].find("/photos/img01.jpg"));
  EXPECT_EQ((std::vector<std::string>{preview.tempPrefix + "0000.tif", preview.tempPrefix + "0001.tif"}),
            lastBlend().inputs);
}

TEST_F(PipelineJobs, FailuresReachTheFrameAsCode1012WithAReason) {
  // A refuseAt of -1000 is a percent no step reports, so those cases are never cancelled and fail
  // by themselves.
  struct Case {
    const char* name;
    int images;
    bool withPoints;
    int refuseAt;
    int value;
    int step;  // the window says which failed
  };
  const Case cases[] = {
      {"no images, nothing to match", 0, false, -1000, stitch_result::kStepFailed, stitch_step::kMatching},
      {"no control points", 2, false, -1000, stitch_result::kStepFailed, stitch_step::kMatching},
      {"cancelled after the optimiser", 2, true, 43, stitch_result::kStepFailed, stitch_step::kOptimisation},
      {"cancelled after the grouping", 2, true, 45, stitch_result::kStepFailed, stitch_step::kOptimisation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlendHook blender;
    auto project = projectOf(c.images);
    // Without points, auto-match stays on only for the empty project, which then fails because
    // there is nothing to match. The two photos have it switched off and no points either, so they
    // fail for the lack of points.
    if (c.withPoints) project->SetControlPoints({point(0, 1, true)});
    else project->autoMatch = c.images == 0;
    RecordingDocument* doc = nullptr;
    NoPixels<PreViewPano> job(project, recording(doc));
    RecordingProgress p;
    p.refuseAt = c.refuseAt;
    EventSink s;
    VelmoraJob holder(&job);
    holder.Run(&p, &s);
    s.drain();
    ASSERT_EQ((std::vector<int>{qvEVENT_STITCH_FAILED}), s.codes);
    EXPECT_EQ(c.value, s.values[0]);
    EXPECT_EQ(c.step, s.steps[0]);
    EXPECT_FALSE(s.texts[0].empty());
    EXPECT_TRUE(s.doneKinds.empty());
    // All these cases stop before the reprojection, so neither a remapping nor a blend may have
    // begun.
    EXPECT_TRUE(doc->remapWidths.empty());
    EXPECT_EQ(0, lastBlend().calls);
    // A refusal at 43 comes when the optimiser is done: the job fails, yet the points with their
    // errors are already back in the project.
    if (c.refuseAt == 43) {
      EXPECT_EQ(0.5, project->GetControlPoints()[0].error);
    }
  }
}

// The limit depends on the lens type as well as the angle: 180 degrees is refused for a normal
// lens but runs for a circular fisheye, which in turn is refused at 400.
TEST_F(PipelineJobs, AFieldOfViewTheLensCannotHoldStopsTheJobBeforeItStarts) {
  struct Case {
    double hfov;
    int type;
    const char* named;  // the angle as the message names it; null: the job runs
  } cases[] = {
      {0, ImageType::Normal, "field of view of 0 degrees"},
      {180, ImageType::Normal, "field of view of 180 degrees"},
      {0.0124, ImageType::Normal, "field of view of 0.0124 degrees"},
      {1e-27, ImageType::FullFrameFisheye, "field of view of 1e-27 degrees"},
      {400, ImageType::CircularFisheye, "field of view of 400 degrees"},
      {66.7, ImageType::Normal, nullptr},
      {180, ImageType::CircularFisheye, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hfov) + " type " + std::to_string(c.type));
    BlendHook blender;
    auto project = projectOf(2);
    project->SetControlPoints({point(0, 1, true)});
    LensSettings lens;
    lens.hfov = c.hfov;
    lens.imageType = c.type;
    project->ApplyLensSettingsToAll(lens);
    RecordingDocument* doc = nullptr;
    NoPixels<PreViewPano> job(project, recording(doc));
    RecordingProgress p;
    EventSink s;
    VelmoraJob(&job).Run(&p, &s);
    s.drain();
    if (!c.named) {
      // The streamed text is evaluated only when the check fails. By then there is a code, and
      // with it a text to index.
      EXPECT_TRUE(s.codes.empty()) << s.texts[0];
      EXPECT_EQ((std::vector<int>{0}), s.doneKinds);
      continue;
    }
    ASSERT_EQ((std::vector<int>{qvEVENT_STITCH_FAILED}), s.codes);
    EXPECT_EQ(stitch_result::kRefused, s.values[0]);
    // The message names the angle and says where to set another, in the program's style.
    EXPECT_EQ(0u, s.texts[0].rfind("#0203007 ", 0)) << s.texts[0];
    EXPECT_NE(std::string::npos, s.texts[0].find(c.named)) << s.texts[0];
    EXPECT_NE(std::string::npos, s.texts[0].find("HFov")) << s.texts[0];
    // Nothing was started: no detection report, no document, no layer, no blend.
    EXPECT_TRUE(p.values.empty());
    // The document exists from the job's construction, so the zero shows that no photo was loaded
    // into it.
    EXPECT_EQ(0, doc->loads);
    EXPECT_TRUE(doc->remapWidths.empty());
    EXPECT_EQ(0, lastBlend().calls);
  }
}

TEST_F(PipelineJobs, BlenderFailureEndsWithItsOwnCodeAndNoStitchEvent) {
  // The 0 makes the hooked blend fail, while everything before it succeeds.
  BlendHook blender(0);
  auto project = projectOf(2);
  project->SetControlPoints({point(0, 1, true)});
  RecordingDocument* doc = nullptr;
  NoPixels<PreViewPano> job(project, recording(doc));
  runJob(job);
  ASSERT_EQ((std::vector<int>{qvEVENT_STITCH_FAILED}), sink.codes);
  EXPECT_EQ(stitch_result::kBlendFailed, sink.values[0]);
  EXPECT_EQ(stitch_step::kBlending, sink.steps[0]);
  EXPECT_NE(std::string::npos, sink.texts[0].find("lmq_tmp_pano.tiff"));
  EXPECT_TRUE(sink.doneKinds.empty());
}

TEST_F(PipelineJobs, AnExceptionInAStepBecomes1012NotACrash) {
  BlendHook blender;
  auto project = projectOf(2);
  project->SetControlPoints({point(0, 1, true)});
  RecordingDocument* doc = nullptr;
  NoPixels<PreViewPano> job(project, recording(doc));
  // Thrown from inside the remapping, so the failure must carry both the exception's own text and
  // the step that was under way.
  doc->onRemap = [] { throw std::runtime_error("disk full"); };
  runJob(job);
  ASSERT_EQ((std::vector<int>{qvEVENT_STITCH_FAILED}), sink.codes);
  EXPECT_EQ(stitch_result::kException, sink.values[0]);
  EXPECT_NE(std::string::npos, sink.texts[0].find("disk full"));
  EXPECT_EQ(stitch_step::kReprojection, sink.steps[0]);
}

TEST_F(PipelineJobs, SaveReprojectsThePreviewDocumentAtTheChosenWidth) {
  BlendHook blender;
  auto project = projectOf(2);
  // The save must not act on this flag: its progress below goes from detection straight to 45,
  // without the 40 and 43 of matching and optimising.
  project->autoMatch = true;  // as a parameter stitch leaves it: the save must still work
  RecordingDocument preview;
  preview.names = {"a", "b"};
  preview.tempPrefix = "/tmp/run/pano";
  NoPixels<SavePano> job(project, &preview, "/out/pano.jpeg", 2, 4000);
  runJob(job);

  EXPECT_TRUE(sink.codes.empty());
  EXPECT_EQ((std::vector<int>{1}), sink.doneKinds);
  EXPECT_EQ((std::vector<int>{2}), sink.panoTypes);
  EXPECT_EQ((std::vector<int>{4000}), preview.remapWidths);
  EXPECT_EQ(4000, preview.outputWidth);
  // Two photos give 0 and 10 in detection, by the same i * 20 / n as in the preview.
  EXPECT_EQ((std::vector<int>{0, 10, 45, 46, 71, 70, 98}), progress.values);  // no final 100
  EXPECT_EQ("/out/pano.jpeg", lastBlend().output);
  EXPECT_EQ(1, lastBlend().jpeg);
  EXPECT_EQ("/tmp/run/pano0001.tif", lastBlend().inputs[1]);
}

TEST_F(PipelineJobs, SaveWithoutAStitchedPreviewIsRefused) {
  BlendHook blender;
  auto project = projectOf(2);
  RecordingDocument empty;
  // The casts give both entries one type, which the braced list needs. A null preview and one that
  // holds no photos must be refused alike.
  for (StitchDocument* preview : {static_cast<StitchDocument*>(nullptr), static_cast<StitchDocument*>(&empty)}) {
    NoPixels<SavePano> job(project, preview, "/out/pano.tif", 1, 4000);
    EventSink s;
    VelmoraJob(&job).Run(&progress, &s);
    s.drain();
    EXPECT_EQ((std::vector<int>{qvEVENT_STITCH_FAILED}), s.codes);
    EXPECT_TRUE(empty.remapWidths.empty());
  }
  EXPECT_EQ(0, lastBlend().calls);
}

// A set that reaches the job by another way than the file reader is checked again: a yaw of
// 1e30 would stall the output-region estimate where Cancel cannot reach it.
TEST_F(PipelineJobs, ParameterSetsWithAbsurdValuesAreRefusedWithTheReason) {
  // Each spoil function damages one value of a set that is otherwise in order. Reasons count
  // positions from one, so positions[1] is reported as position 2.
  struct Case {
    const char* name;
    void (*spoil)(StitchParam&);
    const char* reason;
  } cases[] = {
      {"yaw 1e30", [](StitchParam& p) { p.positions[1].yaw = 1e30f; }, "YAW of position 2"},
      {"fisheye HFOV 1e30", [](StitchParam& p) { p.IMAGETYPE = 2, p.HFOV = 1e30f; }, "HFOV"},
      {"shear 1e30", [](StitchParam& p) { p.ShearX = 1e30f; }, "ShearX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StitchParam param;
    // One position for each of the three photos, so the count cannot be the cause of the refusal.
    param.positions.resize(3);
    param.HFOV = 50;
    param.VFOV = 180;
    c.spoil(param);
    RecordingDocument* doc = nullptr;
    NoPixels<ParamStitchPano> job(projectOf(3), recording(doc));
    EXPECT_FALSE(job.SetStitchParam(param));
    EXPECT_NE(job.GetFailureReason().find(c.reason), std::string::npos) << job.GetFailureReason();
    // The check comes before the document is touched: a refused set is not applied even in part.
    EXPECT_EQ(0u, doc->applied);
  }
}

TEST_F(PipelineJobs, ParameterSetsThatDoNotFitTheProjectAreRefused) {
  struct Case {
    const char* name;
    int images;
    bool mixedSizes;
    std::size_t positions;
    bool accepted;
  };
  const Case cases[] = {
      {"one position per photo", 3, false, 3, true},
      {"fewer positions", 3, false, 2, false},
      {"more positions", 3, false, 4, false},
      {"photos of two sizes", 3, true, 3, false},
      {"a single photo", 1, false, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlendHook blender;
    auto project = projectOf(c.images);
    if (c.mixedSizes) project->AddImage(new FakePhoto("/photos/zz.jpg", 10, 10));
    StitchParam param;
    // The odd-sized photo gets a position too, making four of each, so the differing size is the
    // only thing left to refuse.
    param.positions.resize(c.positions + (c.mixedSizes ? 1 : 0));
    param.HFOV = 50;
    param.VFOV = 180;
    RecordingDocument* doc = nullptr;
    NoPixels<ParamStitchPano> job(project, recording(doc));
    // The set is given before the run. When it is refused the job can still be run, and then fails
    // with the same reason instead of stitching.
    EXPECT_EQ(c.accepted, job.SetStitchParam(param));
    EXPECT_EQ(c.accepted ? "" : "#0203005 the parameter has error.", job.GetFailureReason());
    EXPECT_EQ(c.accepted ? c.positions : 0u, doc->applied);
    EventSink s;
    RecordingProgress p;
    VelmoraJob(&job).Run(&p, &s);
    s.drain();
    if (c.accepted) {
      EXPECT_TRUE(s.codes.empty());
      EXPECT_EQ((std::vector<int>{0}), s.doneKinds);
      EXPECT_EQ(500, lastBlend().memory);
      EXPECT_EQ(100, lastBlend().end);
      // Detection reports once per photo, so with three photos entries 0 to 2 are its own and
      // entry 3 is the first report after it.
      EXPECT_EQ(45, p.values.at(c.images));  // detection first, then straight to reprojection
    } else {
      ASSERT_EQ((std::vector<int>{qvEVENT_STITCH_FAILED}), s.codes);
      EXPECT_EQ("#0203005 the parameter has error.", s.texts[0]);
      EXPECT_TRUE(doc->remapWidths.empty());
    }
  }
}

TEST_F(PipelineJobs, OptimisationLoadsPhotosInImageOrderWithTheirRotations) {
  BlendHook blender;
  auto project = boost::make_shared<LmqData>();
  auto* turned = new FakePhoto("/p/b.jpg", 300, 400);
  turned->setOrientation(6);  // turned a quarter clockwise
  // Added in the order b, a, while a, b is expected below: indexes follow the project's order by
  // path, not the order of adding. The quarter turn must stay with b.jpg through that change.
  project->AddImage(turned);
  project->AddImage(new FakePhoto("/p/a.jpg", 300, 400));
  project->SetControlPoints({point(0, 1, true)});
  RecordingDocument* doc = nullptr;
  NoPixels<PreViewPano> job(project, recording(doc));
  runJob(job);
  EXPECT_EQ((std::vector<std::string>{"/p/a.jpg", "/p/b.jpg"}), doc->names);
  EXPECT_EQ((std::vector<std::pair<std::string, int>>{{"/p/a.jpg", 0}, {"/p/b.jpg", 90}}), doc->rotations);
}

TEST_F(PipelineJobs, TheDetachedThreadRunsTheJobAndPostsItsOutcome) {
  BlendHook blender;
  // An empty project fails in matching, which gives the thread a quick outcome to post.
  auto project = projectOf(0);
  RecordingDocument* doc = nullptr;
  NoPixels<PreViewPano> job(project, recording(doc));
  VelmoraJob holder(&job);
  // Taken before the thread starts, as the figure the count must return to at the end.
  const std::size_t threadsBefore = threadCount();
  // A detached wxThread deletes itself when it ends, so it is not deleted here and the pointer
  // must not be used once Run has succeeded.
  auto* thread = new qvStitchThread(&holder, &progress, &sink);
  ASSERT_EQ(wxTHREAD_NO_ERROR, thread->Run());
  // Waits up to 5 seconds, 500 times 10 ms, draining on this thread each time, since the event is
  // posted from the other one.
  for (int i = 0; i < 500 && sink.codes.empty(); ++i) {
    wxMilliSleep(10);
    sink.drain();
  }
  EXPECT_EQ((std::vector<int>{qvEVENT_STITCH_FAILED}), sink.codes);
  // The job and its holder live on this stack: the thread, which goes on a little after its
  // outcome is posted, must be gone before they are.
  for (int i = 0; i < 1000 && threadCount() > threadsBefore; ++i) wxMilliSleep(10);
  EXPECT_EQ(threadsBefore, threadCount());
}

}  // namespace
