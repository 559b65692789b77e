/*
 * Reads reduced copies of a panorama's photos on up to four threads and converts them to float RGB
 * samples. Each image index owns one slot of the result, so a rejected photo leaves its slot empty
 * without shifting the others. The pointer list keeps the same indices, with null for an empty
 * slot.
 */
#include "stitch/steps/SamplePictures.h"

#include "panodata/Panorama.h"
#include "photos/ReducedPicture.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>

namespace {

using ZerivBase::Photometric::SamplePicture;

SamplePicture toSamplePicture(const wxImage& image) {
  SamplePicture picture;
  picture.width = image.GetWidth();
  picture.height = image.GetHeight();
  const unsigned char* rgb = image.GetData();
  const std::size_t count = static_cast<std::size_t>(picture.width) * picture.height * 3;
  picture.rgb.resize(count);
  for (std::size_t k = 0; k < count; ++k) picture.rgb[k] = rgb[k] / 255.f;
  return picture;
}

}  // namespace

std::vector<SamplePicture> ReadSamplePictures(const ZerivBase::Panorama& pano, int width) {
  const unsigned n = pano.getImageCount();
  std::vector<SamplePicture> pictures(n);
  const auto readOne = [&](unsigned i) {
    const ZerivBase::SrcPanoImage& image = pano.imageAt(i);
    std::string why;
    const wxImage read = ReadReducedPicture(wxString::FromUTF8(image.getFilename()),
                                            [width](int w, int) { return std::min(w, width); }, &why);
    if (!read.IsOk()) return;
    const double docRatio = static_cast<double>(image.getSize().x) / std::max(1, image.getSize().y);
    const double ratio = static_cast<double>(read.GetWidth()) / std::max(1, read.GetHeight());
    // With a document size of 3000 x 2000 (ratio 1.5), a 600 x 400 read passes, while a 400 x 600
    // one is off by over 2 % and leaves the slot empty.
    if (std::fabs(ratio / docRatio - 1.0) > 0.02) return;
    if (read.GetWidth() > 2 * width)
      pictures[i] = toSamplePicture(read.Scale(width, std::max(1, width * read.GetHeight() / read.GetWidth()),
                                               wxIMAGE_QUALITY_BOX_AVERAGE));
    else
      pictures[i] = toSamplePicture(read);
  };
  // hardware_concurrency may return 0; the outer max still gives one thread.
  const unsigned threads = std::max(1u, std::min(n, std::min(4u, std::thread::hardware_concurrency())));
  std::vector<std::thread> team;
  for (unsigned t = 0; t < threads; ++t)
    team.emplace_back([&, t] {
      // Strides from different t never meet, so no slot is written twice and no lock is needed.
      for (unsigned i = t; i < n; i += threads) readOne(i);
    });
  for (auto& th : team) th.join();
  return pictures;
}

// The pointers aim into the caller's vector, which must outlive them and not reallocate.
std::vector<const SamplePicture*> PicturePointers(const std::vector<SamplePicture>& pictures) {
  std::vector<const SamplePicture*> pointers;
  for (const SamplePicture& p : pictures) pointers.push_back(p.width > 0 ? &p : nullptr);
  return pointers;
}
