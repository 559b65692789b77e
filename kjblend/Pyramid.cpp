#include "kjblend/Pyramid.h"

#include <vigra/imagecontainer.hxx>
#include <vigra/separableconvolution.hxx>
#include <vigra/combineimages.hxx>
#include <vigra/resampling_convolution.hxx>

#include <vector>

namespace kjblend {
namespace {

vigra::Size2D halfSize(vigra::Size2D s) { return vigra::Size2D((s.x + 1) / 2, (s.y + 1) / 2); }

}  // namespace

int maxPyramidLevels(int w, int h) {
  int levels = 0;
  while (w >= 8 && h >= 8) {
    w = (w + 1) / 2;
    h = (h + 1) / 2;
    ++levels;
  }
  return levels;
}

vigra::FRGBImage fillHoles(const vigra::FRGBImage& image, const vigra::BImage& cover) {
  // Premultiplied values and weights, reduced together up to a level without holes.
  std::vector<vigra::FRGBImage> value(1, vigra::FRGBImage(image.size()));
  std::vector<vigra::FImage> weight(1, vigra::FImage(image.size()));
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const float w = cover(x, y) ? 1.f : 0.f;
      weight[0](x, y) = w;
      value[0](x, y) = image(x, y) * w;
    }
  // vigra's Burt filter needs a few pixels per line to reflect at the borders.
  while (value.back().width() >= 8 && value.back().height() >= 8) {
    const vigra::Size2D s = halfSize(value.back().size());
    vigra::FRGBImage v(s);
    vigra::FImage w(s);
    vigra::pyramidReduceBurtFilter(srcImageRange(value.back()), destImageRange(v));
    vigra::pyramidReduceBurtFilter(srcImageRange(weight.back()), destImageRange(w));
    value.push_back(std::move(v));
    weight.push_back(std::move(w));
  }
  // The coarsest level's holes take the mean of what it covers.
  vigra::RGBValue<float> mean(0.f);
  {
    double sum = 0;
    vigra::RGBValue<double> acc(0.0);
    const vigra::FRGBImage& v = value.back();
    const vigra::FImage& w = weight.back();
    for (int y = 0; y < v.height(); ++y)
      for (int x = 0; x < v.width(); ++x) {
        acc += vigra::RGBValue<double>(v(x, y));
        sum += w(x, y);
      }
    if (sum > 0) mean = vigra::RGBValue<float>(acc / sum);
  }
  // Pull back down: normalise where there is weight, take the coarser level elsewhere.
  for (int k = static_cast<int>(value.size()) - 1; k >= 0; --k) {
    vigra::FRGBImage coarse;
    if (k + 1 < static_cast<int>(value.size())) {
      coarse.resize(value[k].size());
      vigra::pyramidExpandBurtFilter(srcImageRange(value[k + 1]), destImageRange(coarse));
    }
    vigra::FRGBImage& v = value[k];
    const vigra::FImage& w = weight[k];
    for (int y = 0; y < v.height(); ++y)
      for (int x = 0; x < v.width(); ++x) {
        const bool exact = (k == 0) ? cover(x, y) != 0 : w(x, y) > 1e-6f;
        if (exact) v(x, y) = (k == 0) ? image(x, y) : v(x, y) / w(x, y);
        else v(x, y) = coarse.width() ? coarse(x, y) : mean;
      }
    if (k + 1 < static_cast<int>(value.size())) {
      value.pop_back();
      weight.pop_back();
    }
  }
  return std::move(value[0]);
}

vigra::FRGBImage blendPyramids(const vigra::FRGBImage& a, const vigra::FRGBImage& b,
                               const vigra::FImage& weightOfB, int levels) {
  vigra_precondition(a.size() == b.size() && a.size() == weightOfB.size(),
                     "blendPyramids(): images differ in size");
  vigra::ImagePyramid<vigra::FRGBImage> pa(0, levels, a.size());
  vigra::ImagePyramid<vigra::FRGBImage> pb(0, levels, b.size());
  vigra::ImagePyramid<vigra::FImage> pw(0, levels, weightOfB.size());
  pa[0] = a;
  pb[0] = b;
  pw[0] = weightOfB;
  vigra::pyramidReduceBurtLaplacian(pa, 0, levels);
  vigra::pyramidReduceBurtLaplacian(pb, 0, levels);
  vigra::pyramidReduceBurtFilter(pw, 0, levels);
  for (int k = 0; k <= levels; ++k) {
    vigra::FRGBImage& la = pa[k];
    const vigra::FRGBImage& lb = pb[k];
    const vigra::FImage& w = pw[k];
    for (int y = 0; y < la.height(); ++y)
      for (int x = 0; x < la.width(); ++x)
        la(x, y) = lb(x, y) * w(x, y) + la(x, y) * (1.f - w(x, y));
  }
  vigra::pyramidExpandBurtLaplacian(pa, levels, 0);
  return pa[0];
}

}  // namespace kjblend
