// The remap road's row sampling with the vector sampler against the same sampling pixel by
// pixel: for bilinear and cubic, RGB 8- and 16-bit, whole images and views into a larger one,
// in memory and disk-backed, at positions inside, at every border, far outside, not a number
// and unmapped, both give the same pixels to the bit and the same sampled set.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <vigra/basicimage.hxx>
#include <vigra/rgbvalue.hxx>

#include "vigra_ext/CachedFileImage.h"
#include "vigra_ext/interpolators/CachedInterpolators.h"
#include "vigra_ext/interpolators/RgbRowSampler.h"
#include "vigra_ext/remap/RemapSampling.h"

namespace {

class VectorRoadScope {
 public:
  explicit VectorRoadScope(bool on) { vigra_ext::setRgbRowSamplerEnabled(on); }
  ~VectorRoadScope() { vigra_ext::setRgbRowSamplerEnabled(true); }
};

struct Row {
  std::vector<double> sx, sy;
  std::vector<unsigned char> mapped;
};

// Random positions over the image and a margin of 3 pixels, plus whole and half pixels at
// each edge, positions far off, not a number, and some unmapped; an odd count leaves a tail.
Row positions(int w, int h) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> x(-3.0, w + 3.0), y(-3.0, h + 3.0);
  Row r;
  auto add = [&](double px, double py, bool m) {
    r.sx.push_back(px);
    r.sy.push_back(py);
    r.mapped.push_back(m ? 1 : 0);
  };
  for (int i = 0; i < 3001; ++i) add(x(rng), y(rng), i % 17 != 5);
  for (double e : {0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0}) {
    add(e, h / 2.0, true);
    add(w - 1 - e, h / 2.0, true);
    add(w / 2.0, e, true);
    add(w / 2.0, h - 1 - e, true);
    add(w - 1 - e, h - 1 - e, true);
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double v : {nan, 1e300, -1e300, 3e9, -3e9}) {
    add(v, h / 2.0, true);
    add(w / 2.0, v, true);
  }
  return r;
}

template <class Kernel, class C>
void compareRoads(const std::string& what) {
  using Pixel = vigra::RGBValue<C>;
  using Image = vigra::BasicImage<Pixel>;
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> level(0, std::numeric_limits<C>::max());
  Image image(61, 47);
  for (auto& p : image) p = Pixel(C(level(rng)), C(level(rng)), C(level(rng)));
  // The whole image, and a view that leaves columns and rows of it out on every side.
  struct View {
    vigra::Diff2D from, to;
  };
  for (const View& view : {View{{0, 0}, {61, 47}}, View{{5, 3}, {54, 40}}}) {
    const auto ul = image.upperLeft() + view.from;
    const auto lr = image.upperLeft() + view.to;
    using Sampling = vigra_ext::PlainSampling<typename Image::traverser, typename Image::Accessor, Kernel>;
    const int w = view.to.x - view.from.x;
    const int h = view.to.y - view.from.y;
    const Row r = positions(w, h);
    const std::size_t n = r.sx.size();
    std::vector<Pixel> vector(n, Pixel(7, 7, 7)), each(n, Pixel(7, 7, 7));
    std::vector<unsigned char> vectorSampled(n), eachSampled(n), vectorAlpha(n, 9), eachAlpha(n, 9);
    {
      VectorRoadScope on(true);
      Sampling s(ul, lr, image.accessor(), false);
      s.sampleRow(r.sx.data(), r.sy.data(), r.mapped.data(), n, vector.data(), vectorSampled.data(),
                  vectorAlpha.data(), false);
    }
    {
      VectorRoadScope off(false);
      Sampling s(ul, lr, image.accessor(), false);
      s.sampleRow(r.sx.data(), r.sy.data(), r.mapped.data(), n, each.data(), eachSampled.data(),
                  eachAlpha.data(), false);
    }
    int differing = 0;
    for (std::size_t i = 0; i < n; ++i)
      if (vector[i] != each[i] || vectorSampled[i] != eachSampled[i] || vectorAlpha[i] != eachAlpha[i])
        ++differing;
    EXPECT_EQ(0, differing) << what << " view " << w << "x" << h;
    // The road was taken where it exists: most random positions are well inside.
    if (vigra_ext::rgbRowSamplerActive()) {
      std::vector<unsigned char> done(n);
      std::vector<Pixel> out(n);
      vigra_ext::RgbRows rows = vigra_ext::detail::vectorRowsOf<Pixel>(ul, lr);
      ASSERT_NE(nullptr, rows.base) << what;
      vigra_ext::sampleRgbRow<Kernel>(rows, r.sx.data(), r.sy.data(), r.mapped.data(), n, out.data(), done.data());
      std::size_t taken = 0;
      for (unsigned char d : done) taken += d;
      EXPECT_GT(taken, n / 2) << what;
    }
  }
}

// Rows of a disk-backed image lie in blocks apart: the vector road reads them through a
// table of pinned rows. Positions along slanted rows (as a rotated panorama row gives them)
// cross block boundaries; a steep one spans more rows than a sampler holds at once, and the
// random ones spread over the whole image.
template <class Kernel, class C>
void compareCachedRoads(const std::string& what) {
  using Pixel = vigra::RGBValue<C>;
  using Image = vigra::CachedFileImage<Pixel>;
  constexpr int kWidth = 2000;
  constexpr int kHeight = 600;  // RGB 8-bit blocks of 256 rows, 16-bit of 128
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> level(0, std::numeric_limits<C>::max());
  Image image(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    auto row = image.pinRowForWriting(y);
    for (int x = 0; x < kWidth; ++x) row[x] = Pixel(C(level(rng)), C(level(rng)), C(level(rng)));
  }
  const Image& source = image;
  struct View {
    vigra::Diff2D from, to;
  };
  for (const View& view : {View{{0, 0}, {kWidth, kHeight}}, View{{7, 5}, {kWidth - 3, kHeight - 9}}}) {
    const auto ul = source.upperLeft() + view.from;
    const auto lr = source.upperLeft() + view.to;
    using Sampling = vigra_ext::PlainSampling<typename Image::const_traverser, typename Image::ConstAccessor, Kernel>;
    const int w = view.to.x - view.from.x;
    const int h = view.to.y - view.from.y;
    std::vector<Row> rows(4);
    for (int i = 0; i < 1800; ++i) {
      const double x = 60 + i;
      for (auto [k, y] : {std::pair{0, 230 + i * 0.031}, std::pair{1, 120 + i * 0.01}, std::pair{2, 40 + i * 0.3}}) {
        rows[static_cast<std::size_t>(k)].sx.push_back(x + 0.37);
        rows[static_cast<std::size_t>(k)].sy.push_back(y);
        rows[static_cast<std::size_t>(k)].mapped.push_back(i % 23 != 4);
      }
    }
    rows[3] = positions(w, h);
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const Row& r = rows[k];
      const std::size_t n = r.sx.size();
      std::vector<Pixel> vector(n, Pixel(7, 7, 7)), each(n, Pixel(7, 7, 7));
      std::vector<unsigned char> vectorSampled(n), eachSampled(n), vectorAlpha(n, 9), eachAlpha(n, 9);
      {
        VectorRoadScope on(true);
        Sampling s(ul, lr, source.accessor(), false);
        s.sampleRow(r.sx.data(), r.sy.data(), r.mapped.data(), n, vector.data(), vectorSampled.data(),
                    vectorAlpha.data(), false);
        s.endRow();
      }
      {
        VectorRoadScope off(false);
        Sampling s(ul, lr, source.accessor(), false);
        s.sampleRow(r.sx.data(), r.sy.data(), r.mapped.data(), n, each.data(), eachSampled.data(),
                    eachAlpha.data(), false);
        s.endRow();
      }
      int differing = 0;
      for (std::size_t i = 0; i < n; ++i)
        if (vector[i] != each[i] || vectorSampled[i] != eachSampled[i] || vectorAlpha[i] != eachAlpha[i])
          ++differing;
      EXPECT_EQ(0, differing) << what << " view " << w << "x" << h << " positions " << k;
    }
    // The table road itself takes the positions of a gently slanted row that cross blocks.
    if (vigra_ext::rgbRowSamplerActive()) {
      const Row& r = rows[0];
      std::vector<vigra::CachedFileImageRowPin<Pixel>> pins;
      std::vector<const unsigned char*> table;
      vigra_ext::RgbRows t;
      t.width = w;
      t.height = h;
      t.first = 220;
      t.count = 64;
      for (int y = t.first; y < t.first + t.count; ++y) {
        pins.push_back(source.pinRow(view.from.y + y));
        table.push_back(reinterpret_cast<const unsigned char*>(pins.back().get() + view.from.x));
      }
      t.table = table.data();
      std::vector<unsigned char> done(r.sx.size());
      std::vector<Pixel> out(r.sx.size());
      vigra_ext::sampleRgbRow<Kernel>(t, r.sx.data(), r.sy.data(), r.mapped.data(), r.sx.size(), out.data(),
                                      done.data());
      std::size_t taken = 0;
      for (unsigned char d : done) taken += d;
      EXPECT_GT(taken, r.sx.size() * 4 / 5) << what;
      for (std::size_t i = 0; i < done.size(); ++i) {
        if (!done[i]) continue;
        Pixel expected;
        VectorRoadScope off(false);
        Sampling s(ul, lr, source.accessor(), false);
        ASSERT_TRUE(s.sample(r.sx[i], r.sy[i], expected)) << what << " " << i;
        ASSERT_EQ(expected, out[i]) << what << " " << i;
      }
    }
  }
}

TEST(RgbRowSampler, DiskBackedRowsSameAsPixelByPixel) {
  compareCachedRoads<vigra_ext::interp_bilin, unsigned char>("bilinear 8-bit");
  compareCachedRoads<vigra_ext::interp_bilin, unsigned short>("bilinear 16-bit");
  compareCachedRoads<vigra_ext::interp_cubic, unsigned char>("cubic 8-bit");
  compareCachedRoads<vigra_ext::interp_cubic, unsigned short>("cubic 16-bit");
}

TEST(RgbRowSampler, SameAsPixelByPixel) {
  compareRoads<vigra_ext::interp_bilin, unsigned char>("bilinear 8-bit");
  compareRoads<vigra_ext::interp_bilin, unsigned short>("bilinear 16-bit");
  compareRoads<vigra_ext::interp_cubic, unsigned char>("cubic 8-bit");
  compareRoads<vigra_ext::interp_cubic, unsigned short>("cubic 16-bit");
}

}  // namespace
