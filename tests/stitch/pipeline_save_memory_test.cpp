// A save whose blend cannot fit the memory there is: refused before any photo is remapped, with
// a message that names what it needs and what there is, and the earlier panorama kept.
#include "pipeline_test_support.h"

#include "panodata/Panorama.h"
#include "platform/memory_room.h"
#include "stitch/jobs/PreViewPano.h"
#include "stitch/jobs/SavePano.h"
#include "stitch/jobs/StitchResult.h"
#include "stitch/jobs/VelmoraJob.h"
#include "stitch/steps/BlendMemoryCheck.h"

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace pipeline_test;
namespace fs = std::filesystem;

namespace {

const std::string kPhotos = VELMORA_TEST_DATA "/photos/";

class SaveMemory : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    initToolkit();
    project = new boost::shared_ptr<LmqData>(loadPhotos({kPhotos + "pairs/roofs1.jpg", kPhotos + "pairs/roofs2.jpg"}, 50));
    preview = new PreViewPano(*project);
    RecordingProgress progress;
    EventSink sink;
    VelmoraJob(preview).Run(&progress, &sink);
    sink.drain();
    previewed = sink.codes.empty();
  }
  static void TearDownTestSuite() {
    delete preview;
    delete project;
  }
  void SetUp() override {
    if (!previewed) GTEST_SKIP() << "the preview of the pair did not stitch";
  }
  void TearDown() override { platform::setMemoryRoomQuery({}); }

  struct Outcome {
    std::vector<int> codes, values, doneKinds;
    std::vector<std::string> texts;
    std::vector<int> progress;
  };
  Outcome save(const std::string& file, int width) {
    SavePano job(*project, preview->GetPanorama(), wxString::FromUTF8(file), 1, width);
    RecordingProgress progress;
    EventSink sink;
    VelmoraJob(&job).Run(&progress, &sink);
    sink.drain();
    return {sink.codes, sink.values, sink.doneKinds, sink.texts, progress.values};
  }

  static std::string bytesOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static boost::shared_ptr<LmqData>* project;
  static PreViewPano* preview;
  static bool previewed;
};

boost::shared_ptr<LmqData>* SaveMemory::project = nullptr;
PreViewPano* SaveMemory::preview = nullptr;
bool SaveMemory::previewed = false;

TEST_F(SaveMemory, ASaveThatCannotFitIsRefusedBeforeTheRemapAndKeepsTheEarlierPanorama) {
  constexpr int kWidth = 40000;
  vigra::Size2D canvas;
  const kjblend::BlendMemory need =
      EstimateRemapBlend(*preview->GetPanorama()->GetPanorama(), kWidth, preview->GetPanorama()->projection, canvas);
  ASSERT_GT(need.resident, 0u);
  ASSERT_GE(need.mapped, need.resident);
  const std::uint64_t canvasBytes = std::uint64_t(canvas.x) * std::uint64_t(canvas.y) * 4;
  struct Case {
    const char* name;
    platform::MemoryRoom room;
    std::string there;  // what the message says there is
  };
  platform::MemoryRoom lowFree, lowAddress, lowGroup;
  lowFree.freeWithSwap = need.resident / 4;
  lowAddress.freeWithSwap = need.resident * 2;
  lowAddress.addressInUse = 400u << 20;
  lowAddress.addressLimit = lowAddress.addressInUse + canvasBytes / 2;  // too small for the canvas
  lowGroup.freeWithSwap = need.resident * 2;
  lowGroup.groupRoom = need.resident - 1;
  const Case cases[] = {
      {"too little free memory and swap", lowFree, MemorySizeText(need.resident / 4) + " is free"},
      {"an address-space limit below the canvas", lowAddress,
       MemorySizeText(canvasBytes / 2) + " is left of the address space"},
      {"a control group's memory limit", lowGroup, MemorySizeText(need.resident - 1) + " is left within the memory limit"},
  };
  const std::string file = (fs::path(preview->PreviewFile()).parent_path() / "earlier.jpg").string();
  const std::string layer = preview->GetPanorama()->tempPrefix + "0000.tif";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "the earlier panorama";
    fs::remove(layer);
    platform::setMemoryRoomQuery([room = c.room] { return room; });
    const Outcome out = save(file, kWidth);
    ASSERT_EQ((std::vector<int>{qvEVENT_STITCH_FAILED}), out.codes);
    EXPECT_EQ(stitch_result::kNoMemory, out.values[0]);
    const std::string& text = out.texts[0];
    EXPECT_EQ(0u, text.rfind("#0203006 ", 0)) << text;
    EXPECT_NE(std::string::npos, text.find(std::to_string(canvas.x) + " x " + std::to_string(canvas.y))) << text;
    EXPECT_NE(std::string::npos, text.find("needs " + MemorySizeText(c.name == cases[1].name ? need.mapped : need.resident)))
        << text;
    EXPECT_NE(std::string::npos, text.find(c.there)) << text;
    EXPECT_EQ(std::string::npos, text.find("bad_alloc")) << text;
    EXPECT_TRUE(out.doneKinds.empty());
    EXPECT_EQ("the earlier panorama", bytesOf(file));
    EXPECT_FALSE(fs::exists(layer)) << "refused before the remap";
    for (int p : out.progress) EXPECT_LT(p, 46) << "no remap progress";
  }
}

TEST_F(SaveMemory, ASaveThatFitsGoesOn) {
  constexpr int kWidth = 3000;
  vigra::Size2D canvas;
  const kjblend::BlendMemory need =
      EstimateRemapBlend(*preview->GetPanorama()->GetPanorama(), kWidth, preview->GetPanorama()->projection, canvas);
  platform::MemoryRoom room;
  room.freeWithSwap = need.resident;
  room.groupRoom = need.resident;
  room.addressInUse = 1u << 30;
  room.addressLimit = room.addressInUse + need.mapped;
  platform::setMemoryRoomQuery([room] { return room; });
  const std::string file = (fs::path(preview->PreviewFile()).parent_path() / "fits.jpg").string();
  const Outcome out = save(file, kWidth);
  EXPECT_TRUE(out.codes.empty()) << out.texts[0];
  EXPECT_EQ((std::vector<int>{1}), out.doneKinds);
  EXPECT_GT(fs::file_size(file), 0u);
}

}  // namespace
