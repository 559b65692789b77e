// A panorama saved onto a disk that fills up, with the room stepped a page at a time across the
// file's size, for every format and sample type: each save either writes the very file a roomy
// disk gets or fails with the system's reason, the earlier file at the name kept and nothing
// else left in the folder.
#include "pipeline_test_support.h"

#include "stitch/jobs/StitchResult.h"
#include "tests/shell/small_disk.h"

#include <vigra/impexalpha.hxx>
#include <vigra/stdimage.hxx>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace pipeline_test;
namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kPage = 4096;

// Two overlapping layers of noise in the sample type (8-bit and 16-bit over their range, real
// in 0..1), with a part of the canvas left bare, so that no format squeezes them much.
template <class T>
std::string writeLayers(const fs::path& folder, double top) {
  const int w = 96, h = 64;
  unsigned seed = 777;
  fs::create_directories(folder);
  for (int i = 0; i < 2; ++i) {
    vigra::BasicImage<vigra::RGBValue<T>> rgb(w, h);
    vigra::BasicImage<T> alpha(w, h, T(0));
    for (int y = 0; y < h; ++y)
      for (int x = i * 40; x < i * 40 + 50; ++x) {
        seed = seed * 1103515245u + 12345u;
        const double v = double(seed >> 16 & 0xFFFF) / 65535.0 * top;
        rgb(x, y) = vigra::RGBValue<T>(T(v), T(top - v), T(v / 2));
        alpha(x, y) = T(top);
      }
    const std::string name = (folder / ("pano000" + std::to_string(i) + ".tif")).string();
    vigra::exportImageAlpha(srcImageRange(rgb), srcImage(alpha), vigra::ImageExportInfo(name.c_str()));
  }
  return (folder / "pano").string();
}

struct Outcome {
  int result = -1;
  std::string reason;
};

Outcome blendInto(const std::string& prefix, const fs::path& output) {
  BlendRequest request;
  request.output = output.string();
  request.layerPrefix = prefix;
  request.layerCount = 2;
  RecordingProgress progress;
  Outcome outcome;
  outcome.result = BlendLayers(request, &progress, outcome.reason);
  return outcome;
}

// Room for at most `room` bytes of output, and the system's word when it runs out.
class Room {
 public:
  virtual ~Room() = default;
  virtual fs::path folder() const = 0;
  virtual const char* why() const = 0;
  virtual Outcome blend(const std::string& prefix, const fs::path& output, std::uintmax_t room) = 0;
};

// A small tmpfs filled up to the room.
class FullDisk : public Room {
 public:
  explicit FullDisk(app_test::SmallDisk& disk) : disk_(disk) {}
  fs::path folder() const override { return disk_.root() / "out"; }
  const char* why() const override { return "No space left on device"; }
  Outcome blend(const std::string& prefix, const fs::path& output, std::uintmax_t room) override {
    disk_.FillLeaving(room);
    Outcome o = blendInto(prefix, output);
    fs::remove(disk_.root() / "filler");
    return o;
  }

 private:
  app_test::SmallDisk& disk_;
};

// The stand-in where no file system can be mounted: a child whose files may not grow past the
// room (RLIMIT_FSIZE, SIGXFSZ ignored). Its write past the limit fails at that very byte with
// EFBIG, as a full disk's fails with ENOSPC.
class FileSizeLimit : public Room {
 public:
  explicit FileSizeLimit(const fs::path& folder) : folder_(folder / "out") {}
  fs::path folder() const override { return folder_; }
  const char* why() const override { return "File too large"; }
  Outcome blend(const std::string& prefix, const fs::path& output, std::uintmax_t room) override {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipeEnds[0]);
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit {rlim_t(room), rlim_t(room)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
      const Outcome o = blendInto(prefix, output);
      const std::string text = std::to_string(o.result) + "\n" + o.reason;
      if (::write(pipeEnds[1], text.data(), text.size()) != ssize_t(text.size())) _exit(3);
      _exit(0);
    }
    ::close(pipeEnds[1]);
    std::string text;
    char piece[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], piece, sizeof piece)) > 0;) text.append(piece, std::size_t(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    Outcome o;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.find('\n') == std::string::npos) return o;
    o.result = std::stoi(text.substr(0, text.find('\n')));
    o.reason = text.substr(text.find('\n') + 1);
    return o;
  }

 private:
  fs::path folder_;
};

class PipelineFullDisk : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initToolkit(); }

  // Every format and sample type, the room stepped a page at a time from none to two pages
  // past the file's size.
  void sweep(Room& room) {
    struct Type {
      const char* name;
      std::string prefix;
    };
    const std::vector<Type> types = {
        {"8-bit", writeLayers<vigra::UInt8>(layers.path() / "u8", 255.0)},
        {"16-bit", writeLayers<vigra::UInt16>(layers.path() / "u16", 65535.0)},
        {"float", writeLayers<float>(layers.path() / "f", 1.0)},
    };
    fs::create_directories(room.folder());
    const std::string earlier = "the panorama saved before\n";
    for (const Type& type : types)
      for (const char* extension : {".tif", ".png", ".bmp", ".jpg"}) {
        SCOPED_TRACE(std::string(type.name) + " " + extension);
        const fs::path reference = layers.path() / (std::string(type.name) + extension);
        ASSERT_EQ(stitch_result::kOk, blendInto(type.prefix, reference).result);
        const std::string made = bytesOf(reference);
        const fs::path target = room.folder() / ("pano" + std::string(extension));
        int failed = 0, written = 0;
        for (std::uintmax_t pages = 0; pages * kPage <= made.size() + 2 * kPage; ++pages) {
          SCOPED_TRACE("room for " + std::to_string(pages) + " pages of a file of " + std::to_string(made.size()) +
                       " bytes");
          std::ofstream(target, std::ios::binary | std::ios::trunc) << earlier;
          const Outcome o = room.blend(type.prefix, target, pages * kPage);
          ASSERT_NE(-1, o.result) << "the blend did not come back";
          EXPECT_EQ((std::vector<std::string>{target.filename().string()}), namesIn(room.folder()));
          if (o.result == stitch_result::kOk) {
            ++written;
            EXPECT_TRUE(bytesOf(target) == made) << "a save reported as made left " << fs::file_size(target)
                                                 << " bytes of " << made.size();
          } else {
            ++failed;
            EXPECT_EQ(stitch_result::kBlendFailed, o.result);
            EXPECT_NE(std::string::npos, o.reason.find(room.why())) << o.reason;
            EXPECT_NE(std::string::npos, o.reason.find(target.string())) << o.reason;
            EXPECT_EQ(earlier, bytesOf(target)) << "the earlier file was lost";
          }
        }
        fs::remove(target);
        EXPECT_GT(failed, 0) << "no room was too small";
        EXPECT_GT(written, 0) << "no room was large enough";
      }
  }

  app_test::TempFolder layers;
};

TEST_F(PipelineFullDisk, ASaveOntoAFillingDiskIsWholeOrFailsAndKeepsTheEarlierFile) {
  app_test::SmallDisk disk;
  SKIP_WITHOUT_SMALL_DISK(disk);
  FullDisk room(disk);
  sweep(room);
}

TEST_F(PipelineFullDisk, ASaveUnderAFileSizeLimitIsWholeOrFailsAndKeepsTheEarlierFile) {
  FileSizeLimit room(layers.path());
  sweep(room);
}

}  // namespace
