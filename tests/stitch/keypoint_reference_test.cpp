// The detector on real photos against the key points it gave before its loops were made
// faster: the same records in the same order, bit for bit. One thread, so the order of the
// list is defined. The reference files hold, per record, the bits of row, column, scale and
// orientation and a 64-bit FNV-1a hash of the descriptor's 128 float bit patterns.
//
// A change that is meant to move key points records new references: run this test with
// VELMORA_RECORD_KEYPOINTS set to a folder and copy the files written there into
// tests/stitch/data.
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/init.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "stitch/zsift/SiftDetector.h"
#include "stitch/zsift/detectFeatures.h"

#include "float_bits_support.h"

namespace {

const std::string kPhotos = std::string(VELMORA_TEST_DATA) + "/photos/";
const std::string kReferences = std::string(VELMORA_SOURCE_DIR) + "/tests/stitch/data/";

using float_bits::bits;
using float_bits::fromBits;

std::uint64_t descriptorHash(const float* d) {
  std::uint64_t h = 14695981039346656037ull;
  for (int i = 0; i < zsift::SiftFeature::kDescriptorLength; ++i) {
    const std::uint32_t b = bits(d[i]);
    for (int k = 0; k < 4; ++k) {
      h ^= (b >> (8 * k)) & 0xffu;
      h *= 1099511628211ull;
    }
  }
  return h;
}

struct Record {
  std::uint32_t row, col, scale, orientation;
  std::uint64_t descriptor;
  bool operator==(const Record& o) const {
    return row == o.row && col == o.col && scale == o.scale && orientation == o.orientation &&
           descriptor == o.descriptor;
  }
};

std::string describe(const Record& r) {
  std::ostringstream s;
  s.precision(9);
  s << "row " << fromBits(r.row) << " col " << fromBits(r.col) << " scale "
    << fromBits(r.scale) << " orientation " << fromBits(r.orientation) << " descriptor hash "
    << std::hex << r.descriptor;
  return s.str();
}

// Detection as the stitch job's step runs it, on the red channel of the grey picture.
std::vector<Record> detect(const wxImage& grey) {
  zsift::SiftDetector det(1);
  zsift::SiftImage* in = det.NewImage(grey.GetHeight(), grey.GetWidth());
  const unsigned char* rgb = grey.GetData();
  for (int r = 0; r < in->rows; ++r)
    for (int c = 0; c < in->cols; ++c)
      in->at(r, c) = rgb[(static_cast<std::size_t>(r) * in->cols + c) * 3];
  std::vector<Record> out;
  for (const zsift::SiftFeature* f = det.Detect(*in); f; f = f->next)
    out.push_back({bits(f->row), bits(f->col), bits(f->scale), bits(f->orientation),
                   descriptorHash(f->descriptor)});
  return out;
}

void write(const std::string& path, const std::vector<Record>& records) {
  std::ofstream out(path);
  char line[64];
  for (const Record& r : records) {
    std::snprintf(line, sizeof line, "%08" PRIx32 " %08" PRIx32 " %08" PRIx32 " %08" PRIx32
                  " %016" PRIx64 "\n", r.row, r.col, r.scale, r.orientation, r.descriptor);
    out << line;
  }
}

// The same records through the job's entry, from a detector that served other photos before.
std::vector<Record> detectWith(zsift::SiftDetector& det, const wxImage& grey) {
  std::vector<Record> out;
  for (const auto& kp : zsift::detectFeatures(0, grey, det)) {
    float d[zsift::SiftFeature::kDescriptorLength];
    for (int i = 0; i < zsift::SiftFeature::kDescriptorLength; ++i)
      d[i] = static_cast<float>(kp->descriptor[i]);
    out.push_back({bits(kp->y), bits(kp->x), bits(static_cast<float>(kp->scale)),
                   bits(static_cast<float>(kp->orientation)), descriptorHash(d)});
  }
  return out;
}

std::vector<Record> read(const std::string& path) {
  std::ifstream in(path);
  std::vector<Record> out;
  std::string line;
  while (std::getline(in, line)) {
    Record r{};
    if (std::sscanf(line.c_str(), "%" SCNx32 " %" SCNx32 " %" SCNx32 " %" SCNx32 " %" SCNx64,
                    &r.row, &r.col, &r.scale, &r.orientation, &r.descriptor) != 5) {
      ADD_FAILURE() << path << ": bad line \"" << line << "\"";
      return {};
    }
    out.push_back(r);
  }
  return out;
}

class KeypointReference : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() {
    init_ = std::make_unique<wxInitializer>();
    wxInitAllImageHandlers();
  }
  static void TearDownTestSuite() { init_.reset(); }
  static std::unique_ptr<wxInitializer> init_;
};
std::unique_ptr<wxInitializer> KeypointReference::init_;

std::string referenceFile(std::string name) {
  for (char& ch : name)
    if (ch == '/') ch = '-';
  return kReferences + name + ".keypoints";
}

TEST_P(KeypointReference, SameRecordsInTheSameOrder) {
  const std::string& name = GetParam();
  wxImage img;
  ASSERT_TRUE(img.LoadFile(kPhotos + name)) << name;
  const std::vector<Record> found = detect(img.ConvertToGreyscale(0.299, 0.587, 0.114));
  std::string file = name;
  for (char& ch : file)
    if (ch == '/') ch = '-';
  file += ".keypoints";
  if (const char* folder = std::getenv("VELMORA_RECORD_KEYPOINTS")) {
    write(std::string(folder) + "/" + file, found);
    GTEST_SKIP() << "recorded " << found.size() << " key points";
  }
  const std::vector<Record> expected = read(kReferences + file);
  ASSERT_GT(expected.size(), 100u) << kReferences + file;
  EXPECT_EQ(found.size(), expected.size()) << name;
  int reported = 0;
  for (std::size_t i = 0; i < std::min(found.size(), expected.size()); ++i) {
    if (found[i] == expected[i]) continue;
    ADD_FAILURE() << name << ": record " << i << " is " << describe(found[i])
                  << ", expected " << describe(expected[i]);
    if (++reported == 5) break;
  }
}

// One detector kept from photo to photo, its images shrinking and growing again, gives each
// photo's own records and none of the photo before.
TEST_F(KeypointReference, OneDetectorServesPhotoAfterPhoto) {
  zsift::SiftDetector det(1);
  for (const char* name : {"grid6/view01.png", "pairs/roofs1.jpg", "pairs/leuvenA.jpg",
                           "grid6/view01.png", "pairs/roofs1.jpg"}) {
    wxImage img;
    ASSERT_TRUE(img.LoadFile(kPhotos + name)) << name;
    const std::vector<Record> found = detectWith(det, img.ConvertToGreyscale(0.299, 0.587, 0.114));
    const std::vector<Record> expected = read(referenceFile(name));
    ASSERT_GT(expected.size(), 100u) << name;
    EXPECT_TRUE(found == expected) << name << ": " << found.size() << " records, expected "
                                   << expected.size();
  }
}

// A camera photo, one of odd width and height, and the benchmark's photo.
INSTANTIATE_TEST_SUITE_P(Photos, KeypointReference,
                         ::testing::Values("pairs/roofs1.jpg", "pairs/leuvenA.jpg",
                                           "grid6/view01.png"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string n = info.param.substr(info.param.find('/') + 1);
                           return n.substr(0, n.find('.'));
                         });

}  // namespace
