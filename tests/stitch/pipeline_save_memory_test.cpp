// A save whose blend cannot fit the memory there is: refused before any photo is remapped, with
// a message that names what it needs and what there is, and the earlier panorama kept.
#include "pipeline_test_support.h"

#include "panodata/Panorama.h"
#include "panodata/PanoramaOptions.h"
#include "platform/memory_room.h"
#include "platform/memory_shortfall.h"
#include "stitch/jobs/PreViewPano.h"
#include "stitch/jobs/SavePano.h"
#include "stitch/jobs/StitchResult.h"
#include "stitch/jobs/VelmoraJob.h"
#include "stitch/steps/BlendMemoryCheck.h"

#include <vigra/impex.hxx>
#include <vigra/stdimage.hxx>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace pipeline_test;
namespace fs = std::filesystem;

namespace {

// Runs saves against faked and real memory limits and checks that the memory estimate decides
// whether a save starts. The fixture stitches one pair of photos once and shares that preview
// among the tests. The faked cases install a memory reading, save, and inspect the events, the
// progress and the file left behind. The real case forks a child per row, which joins a control
// group, fills the page cache, sets a limit derived from the reading and reports back through a
// pipe and its exit code. A fake reading has to be cleared before the next test, or it would hide
// the machine's own.
const std::string kPhotos = VELMORA_TEST_DATA "/photos/";

// A memory control group of its own below the one this process is in, removed again when the
// test is done; empty where the machine lets no group be made (not root, no memory controller,
// a read-only hierarchy).
class ChildGroup {
 public:
  // Lines of /proc/self/cgroup have the form id:controllers:path. From "9:memory:/user" the first
  // pass takes "/user"; from "0::/user" the second does. The second pass runs when the first made
  // no group.
  ChildGroup() {
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    while (std::getline(in, line)) {
      const std::size_t colon = line.find(':');
      const std::string rest = colon == std::string::npos ? std::string() : line.substr(colon + 1);
      if (rest.rfind("memory:", 0) == 0) {  // the older hierarchy
        tryMake("/sys/fs/cgroup/memory" + rest.substr(7), "memory.limit_in_bytes", "memory.usage_in_bytes",
                "total_active_file");
        if (!dir_.empty()) return;
      }
    }
    // Reading to the end left the stream in a failed state, in which the seek would do nothing and
    // the second pass would see no lines.
    in.clear();
    in.seekg(0);
    while (std::getline(in, line))
      if (line.rfind("0::", 0) == 0)
        tryMake("/sys/fs/cgroup" + line.substr(3), "memory.max", "memory.current", "active_file");
  }
  // The kernel removes a group's directory only once no process is in it, so a child that joined
  // must have ended and been waited for by now.
  ~ChildGroup() {
    if (!dir_.empty()) ::rmdir(dir_.c_str());
  }
  // A copy would remove the same directory a second time, or while the first object still uses it.
  ChildGroup(const ChildGroup&) = delete;
  ChildGroup& operator=(const ChildGroup&) = delete;

  bool made() const { return !dir_.empty(); }
  // From the process that is to run in it.
  bool join() const { return put("cgroup.procs", std::to_string(::getpid())); }
  bool setLimit(std::uint64_t bytes) const { return put(limitFile_, std::to_string(bytes)); }
  // The two hierarchies spell "no limit" differently, and the name of the limit file tells which
  // one this group is in.
  bool setNoLimit() const { return put(limitFile_, limitFile_ == "memory.max" ? "max" : "-1"); }
  std::uint64_t usage() const {
    std::ifstream in(dir_ + "/" + usageFile_);
    std::uint64_t v = 0;
    in >> v;
    return v;
  }
  // The group's file pages on the active list (read more than once).
  std::uint64_t activeFilePages() const { return stat(activeFile_); }
  // All its file pages, active or inactive.
  std::uint64_t filePages() const {
    // Both hierarchies name the two counters alike: "active_file" becomes "inactive_file", and
    // "total_active_file" becomes "total_inactive_file".
    std::string inactive = activeFile_;
    inactive.insert(inactive.find("active"), "in");
    return stat(activeFile_) + stat(inactive);
  }

 private:
  // Leaves dir_ empty on failure, which is what made() reports. The process id in the name keeps
  // test programs running at the same time apart, and the slash test covers a parent that is the
  // root group, whose path already ends in one.
  void tryMake(const std::string& parent, const char* limit, const char* usage, const char* activeFile) {
    const std::string dir = parent + (parent.back() == '/' ? "" : "/") + "velmora-save-" + std::to_string(::getpid());
    if (::mkdir(dir.c_str(), 0755) != 0) return;
    // The directory can be made even where the memory controller is not enabled for it; then the
    // limit file does not appear and the group is of no use here.
    if (!fs::exists(dir + "/" + limit)) {
      ::rmdir(dir.c_str());
      return;
    }
    dir_ = dir;
    limitFile_ = limit;
    usageFile_ = usage;
    activeFile_ = activeFile;
  }
  // Gives 0 for a key that is not listed or a file that cannot be read, so a missing counter looks
  // like no cache.
  std::uint64_t stat(const std::string& key) const {
    std::ifstream in(dir_ + "/memory.stat");
    std::string name;
    std::uint64_t value = 0;
    while (in >> name >> value)
      if (name == key) return value;
    return 0;
  }
  // The value goes out in one write because the kernel acts on each write to a control file by
  // itself. Its refusal comes back as the result of that write, so a false here also covers a
  // limit the kernel would not set.
  bool put(const std::string& file, const std::string& text) const {
    const int fd = ::open((dir_ + "/" + file).c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool done = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return done;
  }
  std::string dir_, limitFile_, usageFile_, activeFile_;
};

// Holds one project and its preview for the whole suite, since stitching is the costly part. If
// that stitch fails, SetUp skips each test instead of letting it work on an unfinished document.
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
  // Takes out the reading a test installed, also when the test stopped early at a failed
  // assertion.
  void TearDown() override { platform::setMemoryRoomQuery({}); }

  struct Outcome {
    std::vector<int> codes, values, doneKinds;
    std::vector<std::string> texts;
    std::vector<int> progress;
  };
  Outcome save(const std::string& file, int width) { return save(*project, *preview, file, width); }
  // Takes the photos and preview as arguments so that the 16-bit pair can be saved the same way as
  // the fixture's own. An outcome with no codes is a save that reported no failure.
  static Outcome save(const boost::shared_ptr<LmqData>& photos, PreViewPano& stitched, const std::string& file,
                      int width) {
    SavePano job(photos, stitched.GetPanorama(), wxString::FromUTF8(file), 1, width);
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
  // The rooms below are fractions and multiples of these figures, so a zero estimate would make
  // the cases meaningless.
  ASSERT_GT(need.resident, 0u);
  ASSERT_GE(need.mapped, need.resident);
  // Widened before multiplying: a canvas of 40000 x 20000 at 4 bytes a pixel is 3,200,000,000
  // bytes, more than a 32-bit int holds.
  const std::uint64_t canvasBytes = std::uint64_t(canvas.x) * std::uint64_t(canvas.y) * 4;
  struct Case {
    const char* name;
    platform::MemoryRoom room;
    std::string there;  // what the message says there is
  };
  // Each room is short in one respect and has twice the resident need free otherwise, so the
  // message must name that one limit. The group's room is a single byte short, which tests the
  // edge of the comparison.
  platform::MemoryRoom lowFree, lowAddress, lowGroup;
  lowFree.freeWithSwap = need.resident / 4;
  lowAddress.freeWithSwap = need.resident * 2;
  lowAddress.addressInUse = 400u << 20;
  lowAddress.addressLimit = lowAddress.addressInUse + canvasBytes / 2;  // too small for the canvas
  lowGroup.freeWithSwap = need.resident * 2;
  lowGroup.groupRoom = need.resident - 1;
  const Case cases[] = {
      {"too little free memory and swap", lowFree, platform::memorySizeText(need.resident / 4) + " is free"},
      {"an address-space limit below the canvas", lowAddress,
       platform::memorySizeText(canvasBytes / 2) + " is left of the address space"},
      {"a control group's memory limit", lowGroup, platform::memorySizeText(need.resident - 1) + " is left within the memory limit"},
  };
  const std::string file = (fs::path(preview->PreviewFile()).parent_path() / "earlier.jpg").string();
  const std::string layer = preview->GetPanorama()->tempPrefix + "0000.tif";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "the earlier panorama";
    // The remap would write this first layer, so it is removed beforehand; finding it after the
    // save means the remap had begun.
    fs::remove(layer);
    platform::setMemoryRoomQuery([room = c.room] { return room; });
    const Outcome out = save(file, kWidth);
    ASSERT_EQ((std::vector<int>{qvEVENT_STITCH_FAILED}), out.codes);
    EXPECT_EQ(stitch_result::kNoMemory, out.values[0]);
    const std::string& text = out.texts[0];
    EXPECT_EQ(0u, text.rfind("#0203006 ", 0)) << text;
    EXPECT_NE(std::string::npos, text.find(std::to_string(canvas.x) + " x " + std::to_string(canvas.y))) << text;
    // Address space is measured against what the blend maps, the other two limits against what it
    // keeps resident. Comparing the name pointers picks the second row, as c refers to the array's
    // own element.
    EXPECT_NE(std::string::npos, text.find("needs " + platform::memorySizeText(c.name == cases[1].name ? need.mapped : need.resident)))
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
  // Every limit is met exactly, with not a byte to spare: the address space left is the limit less
  // what is in use, which is need.mapped. A check that asked for more than the need would refuse
  // this save.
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

// The layers are of the type the options ask for, not always the photos': the estimate follows.
TEST_F(SaveMemory, TheEstimateFollowsTheLayersPixelType) {
  // The options are changed on a local copy, as the fixture's preview serves other tests too.
  ZerivBase::Panorama document = *preview->GetPanorama()->GetPanorama();
  const int projection = preview->GetPanorama()->projection;
  vigra::Size2D canvas;
  // Each call starts from the options the last one left, but sets both the type and the mode
  // again, so the order of the calls does not matter.
  const auto needAs = [&](const char* type, int mode) {
    ZerivBase::PanoramaOptions options = document.outputOptions();
    options.outputPixelType = type;
    options.outputMode = mode;
    document.assignOutputOptions(options);
    return EstimateRemapBlend(document, 12000, projection, canvas).resident;
  };
  const std::uint64_t photos = needAs("", 0);
  EXPECT_EQ(photos, needAs("UINT8", 0));
  EXPECT_GT(needAs("UINT16", 0), photos);
  EXPECT_GT(needAs("FLOAT", 0), needAs("UINT16", 0));
  EXPECT_EQ(needAs("FLOAT", 0), needAs("", 1)) << "a high dynamic range run blends floats";
}

namespace {

// Clean page cache that the group's earlier work left (photos read, saves written and synced):
// files written and synced by the process in the group; read back twice, as photos are, their
// pages go to the active list.
void fillPageCache(const fs::path& dir, std::uint64_t bytes, bool readTwice) {
  // Written in whole blocks of 4 MiB, so the total rounds up: 10 MiB asked for gives three files,
  // 12 MiB. The same block later serves as the buffer for reading back.
  std::string block(std::size_t(4) << 20, 'c');
  for (std::uint64_t done = 0, n = 0; done < bytes; ++n) {
    const fs::path file = dir / ("cache" + std::to_string(n));
    // The temporary stream closes at the end of this statement, so all its data has reached the
    // kernel before the file is synced below. Without the sync the pages would stay dirty and
    // could not be dropped at once.
    std::ofstream(file, std::ios::binary).write(block.data(), std::streamsize(block.size()));
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      ::fsync(fd);
      for (int pass = 0; readTwice && pass < 2; ++pass)
        if (::pread(fd, block.data(), block.size(), 0) < 0) break;
      ::close(fd);
    }
    done += block.size();
  }
}

}  // namespace

// The pair as 16-bit TIFFs, the full range of each 8-bit value.
std::vector<std::string> sixteenBitPair(const fs::path& dir) {
  std::vector<std::string> out;
  for (const char* name : {"roofs1", "roofs2"}) {
    const vigra::ImageImportInfo info((kPhotos + "pairs/" + name + ".jpg").c_str());
    vigra::BRGBImage eight(info.size());
    vigra::importImage(info, destImage(eight));
    vigra::UInt16RGBImage wide(info.size());
    // Multiplying by 257 maps 0 to 0 and 255 to 65535, so the product still fits 16 bits.
    for (int y = 0; y < eight.height(); ++y)
      for (int x = 0; x < eight.width(); ++x) wide(x, y) = vigra::RGBValue<vigra::UInt16>(eight(x, y)) * vigra::UInt16(257);
    out.push_back((dir / (std::string(name) + ".tif")).string());
    vigra::exportImage(srcImageRange(wide), vigra::ImageExportInfo(out.back().c_str()));
  }
  return out;
}

// In a real memory control group: a group whose usage is mostly clean page cache, inactive or
// active, makes the save that fits, at the limit the check accepts (8-bit and 16-bit photos); a
// limit below the need refuses it at once.
TEST_F(SaveMemory, InARealControlGroupTheCacheIsRoomAndTheLimitHolds) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's red zones and quarantine are not the save's own memory";
#endif
  ChildGroup group;
  if (!group.made()) GTEST_SKIP() << "this machine lets no memory control group be made here";
  constexpr int kWidth = 6000;
  const fs::path dir = fs::path(preview->PreviewFile()).parent_path() / "cgroup";
  fs::create_directories(dir);
  // Stitched in the parent, outside the group. The children inherit the result through fork, so
  // the preview's own work is not charged to the group under test.
  const boost::shared_ptr<LmqData> wide = loadPhotos(sixteenBitPair(dir), 50);
  PreViewPano widePreview(wide);
  {
    RecordingProgress progress;
    EventSink sink;
    VelmoraJob(&widePreview).Run(&progress, &sink);
    sink.drain();
    ASSERT_TRUE(sink.codes.empty()) << "the 16-bit pair did not stitch";
  }
  const std::string file = (dir / "saved.tif").string();
  struct Case {
    const char* name;
    const boost::shared_ptr<LmqData>& photos;
    PreViewPano& stitched;
    bool activeCache;
    bool fits;
  };
  const Case cases[] = {
      {"8-bit, inactive cache, a limit that fits beside it", *project, *preview, false, true},
      {"8-bit, inactive cache, a limit below the need", *project, *preview, false, false},
      {"16-bit, inactive cache, a limit that fits beside it", wide, widePreview, false, true},
      {"8-bit, active cache, a limit that fits beside it", *project, *preview, true, true},
      {"8-bit, active cache, a limit below the need", *project, *preview, true, false},
      {"16-bit, active cache, a limit that fits beside it", wide, widePreview, true, true},
  };
  // Exit codes for a machine that did not keep the cache as a case needs. The parent notes these
  // and skips at the end; other codes but 0 are failures.
  constexpr int kCacheStayedInactive = 20, kCacheTakenBack = 21;
  std::string notShown;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vigra::Size2D canvas;
    const kjblend::BlendMemory need = EstimateRemapBlend(*c.stitched.GetPanorama()->GetPanorama(), kWidth,
                                                         c.stitched.GetPanorama()->projection, canvas, file);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "the earlier panorama";
    int report[2];
    ASSERT_EQ(0, ::pipe(report));
    // A child does the save because joining the group and living under its limit must not affect
    // the test program itself.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(report[0]);
      // Leaves with _exit so that the child runs none of the parent's cleanup, such as removing
      // the group, and does not go on as a second test run.
      const auto say = [&](const std::string& text, int code) {
        if (::write(report[1], text.data(), text.size()) < 0) _exit(99);
        _exit(code);
      };
      if (!group.join() || !group.setNoLimit()) say("cannot join the group", 10);
      // More cache than the whole need: the old reading, limit less usage, left too little.
      fillPageCache(dir, std::max<std::uint64_t>(need.resident * 2, 256u << 20), c.activeCache);
      // A machine short of memory elsewhere takes the clean cache back at once: then there is
      // no cache to count.
      if (group.filePages() < need.resident) say("the machine took the cache back", kCacheTakenBack);
      // Counting only inactive pages then leaves less room than the save needs.
      if (c.activeCache && group.activeFilePages() < need.resident)
        say("the kernel kept the cache inactive", kCacheStayedInactive);
      // What the room reading counts as used: a limit well above the usage less the room left.
      const std::uint64_t usage = group.usage();
      // A limit of twice the usage is a probe. With usage 1000 and a room reading of 1700, 300
      // counts as used and 700 as cache that can be reclaimed. For a need of 500 the limit then
      // becomes 800, below the present usage, so the kernel has to give up cache. With no group
      // reading, left is 0 and the check below stops the case.
      if (!group.setLimit(usage * 2)) say("cannot set the group's limit", 11);
      const std::uint64_t left = platform::readMemoryRoom().groupRoom.value_or(0);
      const std::uint64_t inUse = usage * 2 > left ? usage * 2 - left : 0;
      if (usage < inUse + need.resident) say("the cache was not counted as room", 12);
      // The least limit the check accepts, or one below the need.
      if (!group.setLimit(inUse + (c.fits ? need.resident : need.resident / 2))) say("cannot set the limit", 11);
      const Outcome out = save(c.photos, c.stitched, file, kWidth);
      if (c.fits) {
        if (!out.codes.empty()) say("refused: " + out.texts[0], 1);
        if (out.doneKinds != std::vector<int>{1}) say("the save did not end", 2);
        if (bytesOf(file) == "the earlier panorama") say("nothing saved", 3);
      } else {
        if (out.codes != std::vector<int>{qvEVENT_STITCH_FAILED}) say("not refused", 4);
        if (out.texts[0].rfind("#0203006 ", 0) != 0) say("another failure: " + out.texts[0], 5);
        if (bytesOf(file) != "the earlier panorama") say("the earlier file changed", 6);
        for (int p : out.progress)
          if (p >= 46) say("refused only after the remap", 7);
      }
      say("", 0);
    }
    ::close(report[1]);
    std::string text;
    char buf[512];
    // The read ends only when no write end is open, which is why the parent closed its own first.
    // Reading before waiting also keeps a child with a long message from blocking on a full pipe.
    for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    // A save that outgrows its limit is killed by the kernel, so an estimate that is too low shows
    // up here.
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (WEXITSTATUS(status) == kCacheStayedInactive || WEXITSTATUS(status) == kCacheTakenBack)
      notShown += std::string(c.name) + " (" + text + "); ";
    else EXPECT_EQ(0, WEXITSTATUS(status)) << text;
    // Deleting the files also drops their cached pages, so the next case does not start with this
    // one's cache in the group.
    for (const auto& f : fs::directory_iterator(dir))
      if (f.path().filename().string().rfind("cache", 0) == 0) fs::remove(f.path());
  }
  fs::remove_all(dir);
  if (!notShown.empty()) GTEST_SKIP() << "the machine did not keep the cache as the case needs, not run: " << notShown;
}
