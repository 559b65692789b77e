// The blender's pyramid steps against vigra's Burt filters, which they must reproduce bit for
// bit: a change of rounding or summation order shows here before it shifts panoramas.
#include "kjblend/Pyramid.h"
#include "kjblend/RowBands.h"

#include <gtest/gtest.h>
#include <vigra/combineimages.hxx>
#include <vigra/imagecontainer.hxx>
#include <vigra/separableconvolution.hxx>
#include <vigra/resampling_convolution.hxx>
#include <vigra/stdimage.hxx>

#include <cstring>
#include <random>
#include <tuple>
#include <vector>

namespace {

using kjblend::FloatPlane;

// The fixed seed gives a size the same picture on each thread count. Values reach below 0 and
// above 255, so a clamp to the 8-bit range would show.
template <class Image>
Image noise(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> value(-3.f, 300.f);
  Image img(w, h);
  for (auto p = img.begin(); p != img.end(); ++p) *p = typename Image::value_type(value(rng));
  if constexpr (std::is_same_v<Image, vigra::FRGBImage>)
    for (auto p = img.begin(); p != img.end(); ++p) *p = vigra::RGBValue<float>(value(rng), value(rng), value(rng));
  return img;
}

template <class Image>
int channelsOf() {
  return std::is_same_v<Image, vigra::FRGBImage> ? 3 : 1;
}

// Rows are copied as raw floats, which needs a colour pixel to be three packed floats and
// rowLength() to count floats, not pixels.
template <class Image>
void toPlane(const Image& img, FloatPlane& p) {
  p.resize(img.width(), img.height(), channelsOf<Image>());
  for (int y = 0; y < img.height(); ++y) std::memcpy(p.row(y), &img(0, y), p.rowLength() * sizeof(float));
}

// Compares bytes rather than values: there is no tolerance, and even 0 and -0 count as different.
template <class Image>
bool rowEquals(const float* row, const Image& img, int y) {
  return std::memcmp(row, &img(0, y), std::size_t(img.width()) * channelsOf<Image>() * sizeof(float)) == 0;
}

template <class Image>
void checkFilters(int w, int h) {
  const Image src = noise<Image>(w, h, unsigned(w * 131 + h));
  FloatPlane plane;
  toPlane(src, plane);
  kjblend::FilterScratch scratch;

  Image reduced((w + 1) / 2, (h + 1) / 2);
  vigra::pyramidReduceBurtFilter(srcImageRange(src), destImageRange(reduced));
  FloatPlane ours;
  kjblend::reduce(plane, ours, scratch);
  ASSERT_EQ(reduced.width(), ours.width());
  ASSERT_EQ(reduced.height(), ours.height());
  for (int y = 0; y < reduced.height(); ++y) EXPECT_TRUE(rowEquals(ours.row(y), reduced, y)) << "reduce row " << y;

  // Both 2w and 2w - 1 halve to w when rounded up, as 18 and 17 both give 9, so one coarse level
  // is expanded to all four sizes it can stem from.
  for (int extraX : {0, 1})
    for (int extraY : {0, 1}) {
      const int ew = 2 * w - extraX, eh = 2 * h - extraY;
      Image expanded(ew, eh);
      vigra::pyramidExpandBurtFilter(srcImageRange(src), destImageRange(expanded));
      // 0 means the row was never handed over, 1 that it matched, 2 that it differed; only 1
      // passes, so a skipped row fails too. A byte per row lets callbacks on different threads
      // write different rows, which the packed bits of vector<bool> would not.
      std::vector<char> seen(std::size_t(eh), 0);
      kjblend::expand(plane, ew, eh, scratch, [&](int y, const float* row) {
        seen[std::size_t(y)] = rowEquals(row, expanded, y) ? 1 : 2;
      });
      for (int y = 0; y < eh; ++y) EXPECT_EQ(1, seen[std::size_t(y)]) << "expand to " << ew << "x" << eh << " row " << y;
    }
}

TEST(KjBlendPyramid, FiltersMatchVigraBitForBit) {
  struct Size {
    int w, h;
  } sizes[] = {{8, 8}, {9, 13}, {13, 8}, {64, 37}, {301, 90}};
  for (int threads : {1, 4}) {
    kjblend::setBlendThreadCount(threads);
    for (const Size& s : sizes) {
      SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " on " << threads << " threads");
      checkFilters<vigra::FRGBImage>(s.w, s.h);
      checkFilters<vigra::FImage>(s.w, s.h);
    }
  }
  // The count outlasts the test, so the 4 of the last round is not left to tests that follow.
  kjblend::setBlendThreadCount(0);
}

// The hole filling as written on vigra's images and pyramids.
vigra::FRGBImage referenceFill(const vigra::FRGBImage& image, const vigra::BImage& cover) {
  // Colours times cover, and the cover itself, are reduced side by side, so their quotient at a
  // coarser level is a weighted mean of covered pixels alone. Holes then take their colour from
  // the next coarser level.
  std::vector<vigra::FRGBImage> value(1, vigra::FRGBImage(image.size()));
  std::vector<vigra::FImage> weight(1, vigra::FImage(image.size()));
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const float w = cover(x, y) ? 1.f : 0.f;
      weight[0](x, y) = w;
      value[0](x, y) = image(x, y) * w;
    }
  // A level is halved while both its sides are at least 8: 97x61 goes to 49x31, 25x16, 13x8 and
  // 7x4, where it ends.
  while (value.back().width() >= 8 && value.back().height() >= 8) {
    const vigra::Size2D s((value.back().width() + 1) / 2, (value.back().height() + 1) / 2);
    vigra::FRGBImage v(s);
    vigra::FImage w(s);
    vigra::pyramidReduceBurtFilter(srcImageRange(value.back()), destImageRange(v));
    vigra::pyramidReduceBurtFilter(srcImageRange(weight.back()), destImageRange(w));
    value.push_back(v);
    weight.push_back(w);
  }
  vigra::RGBValue<float> mean(0.f);
  double sum = 0;
  vigra::RGBValue<double> acc(0.0);
  for (int y = 0; y < value.back().height(); ++y)
    for (int x = 0; x < value.back().width(); ++x) {
      acc += vigra::RGBValue<double>(value.back()(x, y));
      sum += weight.back()(x, y);
    }
  // Without any cover the sum is 0; the division is skipped and the mean stays black.
  if (sum > 0) mean = vigra::RGBValue<float>(acc / sum);
  // Coarsest first, because level k + 1 must have its own holes filled before it is expanded into
  // level k.
  for (int k = int(value.size()) - 1; k >= 0; --k) {
    vigra::FRGBImage coarse(value[k].size());
    if (k + 1 < int(value.size())) {
      vigra::pyramidExpandBurtFilter(srcImageRange(value[k + 1]), destImageRange(coarse));
    }
    for (int y = 0; y < value[k].height(); ++y)
      for (int x = 0; x < value[k].width(); ++x) {
        // Covered pixels of the finest level keep their input untouched. Coarser ones are divided
        // by their weight, and the threshold keeps a weight near 0 from blowing up rounding
        // errors.
        const bool exact = k == 0 ? cover(x, y) != 0 : weight[k](x, y) > 1e-6f;
        if (exact) value[k](x, y) = k == 0 ? image(x, y) : value[k](x, y) / weight[k](x, y);
        else value[k](x, y) = k + 1 < int(value.size()) ? coarse(x, y) : mean;
      }
  }
  return value[0];
}

TEST(KjBlendPyramid, FillMatchesTheVigraComposition) {
  const int w = 97, h = 61;
  const vigra::FRGBImage a = noise<vigra::FRGBImage>(w, h, 1);
  vigra::BImage cover(w, h);
  // Columns 60 to 96 form one wide hole that has to draw on coarse levels, while single holes such
  // as x = 1, y = 3 have covered pixels close by.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) cover(x, y) = x < 60 && (x * y) % 17 != 3;  // with scattered holes
  const vigra::FRGBImage expected = referenceFill(a, cover);

  for (int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    kjblend::setBlendThreadCount(threads);
    kjblend::FloatPyramid pa(1), pw(1);
    kjblend::FilterScratch scratch;
    // The blender hands over its images 0 outside their cover.
    pa[0].resize(w, h, 3);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) pa[0].row(y)[x * 3 + c] = cover(x, y) ? a(x, y)[c] : 0.f;
    kjblend::fillHoles(pa, cover, pw, scratch);
    int differing = 0;
    for (int y = 0; y < h; ++y) differing += !rowEquals(pa[0].row(y), expected, y);
    EXPECT_EQ(0, differing);
  }
  kjblend::setBlendThreadCount(0);
}

}  // namespace
