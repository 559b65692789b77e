// The 2-D iterators (with vigra's algorithms and codecs) and the cached regions of interest.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <vigra/copyimage.hxx>
#include <vigra/impex.hxx>
#include <vigra/inspectimage.hxx>
#include <vigra/stdimage.hxx>

#include "platform/run_temp_dir.h"
#include "tests/vigra_ext/cached_file_image_test_fixture.h"
#include "vigra_ext/CachedFileImageROI.h"

using namespace cache_test;
using platform::SwapOp;

using CachedFileImageIterators = CacheTest;

namespace {

// Each pixel value is derived from its coordinates, so a row or column that ends up in the wrong
// place can be noticed when images are compared.
template <class T>
vigra::BasicImage<T> patternImage(int w, int h) {
  vigra::BasicImage<T> img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img(x, y) = patternPixel<T>(x, y);
  return img;
}

// The sizes are compared first so that b can be indexed with a's coordinates. A failed ASSERT
// leaves only this helper, and the calling test goes on.
template <class T>
void expectSameImage(const vigra::BasicImage<T>& a, const vigra::BasicImage<T>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) ASSERT_EQ(a(x, y), b(x, y)) << x << "," << y;
}

}  // namespace

TEST_F(CachedFileImageIterators, RowsOutsideTheImageFetchAndMarkNothing) {
  setBudget(2);
  vigra::CachedFileImage<RGB8> img(2000, 1000);
  img.fetchRow(256);  // blocks 0 and 1 resident and clean
  struct Case {
    const char* name;
    int y;
  };
  for (const Case& c : {Case{"above", -1}, Case{"below", 1000}, Case{"far below", 5000}}) {
    SCOPED_TRACE(c.name);
    // A writable iterator marks the block it stands on as modified, which makes it the stricter
    // probe: had it fetched a row by mistake, a block would no longer be clean.
    vigra::CachedFileImageIterator<RGB8> w(3, c.y, &img);
    vigra::CachedFileImageIterator<RGB8> copy(w);
    // Moving only x keeps the row outside the image, so the moved iterator must still have no row.
    vigra::CachedFileImageIterator<RGB8> moved = w + vigra::Diff2D(5, 0);
    EXPECT_EQ(nullptr, w.rowPointer());
    EXPECT_EQ(nullptr, copy.rowPointer());
    EXPECT_EQ(nullptr, moved.rowIterator());
  }
  EXPECT_TRUE(img.isBlockClean(0));
  EXPECT_TRUE(img.isBlockClean(1));
  // The one miss is the fetchRow(256) above; the iterators have added none.
  EXPECT_EQ(1u, img.cacheMisses());
  EXPECT_EQ(0, img.pinCount(0));
}

TEST_F(CachedFileImageIterators, WritableIteratorsMarkTheirBlocks) {
  // Eight blocks leave room for the whole image of four, so no eviction can change the clean state
  // between the touch and the check.
  setBudget(8);
  struct Case {
    const char* name;
    std::function<void(vigra::CachedFileImage<RGB8>&)> touch;  // touches row 300 (block 1)
    bool dirty;
  };
  const Case cases[] = {
      {"read-only iterator", [](auto& img) {
         // The const reference selects the read-only iterator; calling upperLeft() on img itself
         // would give the writable one.
         const auto& c = img;
         auto it = c.upperLeft() + vigra::Diff2D(0, 300);
         auto copy = it;
         (void)*copy;
       }, false},
      {"read-only offset read", [](auto& img) {
         const auto& c = img;
         (void)c.upperLeft()(4, 300);
       }, false},
      {"writable iterator built there", [](auto& img) {
         // Standing on the row is enough to mark it. Nothing is dereferenced here, because the
         // cache cannot tell later whether a pixel was written through the pointer.
         vigra::CachedFileImageIterator<RGB8> it(0, 300, &img);
       }, true},
      {"writable iterator moved there", [](auto& img) {
         auto it = img.upperLeft();
         // Changing y fetches the new row at once, so the mark appears on the move and not on a
         // later access.
         it.y += 300;
       }, true},
      {"writable offset read", [](auto& img) { (void)img.upperLeft()[vigra::Diff2D(1, 300)]; }, true},
      {"read pin", [](auto& img) { img.pinRow(300); }, false},
      {"write pin", [](auto& img) { img.pinRowForWriting(300); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new image for each case keeps the marks of one case out of the next.
    vigra::CachedFileImage<RGB8> img(2000, 1000);
    c.touch(img);
    EXPECT_EQ(!c.dirty, img.isBlockClean(1));
    // The iterators and pins made by touch are gone by now, and a count above 0 would keep that
    // block from being evicted.
    for (int b = 0; b < 4; ++b) EXPECT_EQ(0, img.pinCount(b)) << b;
  }
}

TEST_F(CachedFileImageIterators, NavigationFollowsVigraConventions) {
  vigra::CachedFileImage<RGB8> img(300, 200);
  vigra::BasicImage<RGB8> ref = patternImage<RGB8>(300, 200);
  vigra::copyImage(vigra::srcImageRange(ref), vigra::destImage(img));
  // Navigation is checked through the const view, so these are the read-only iterators.
  const vigra::CachedFileImage<RGB8>& c = img;

  auto ul = c.upperLeft();
  auto lr = c.lowerRight();
  EXPECT_EQ(vigra::Diff2D(300, 200), lr - ul);
  // The lower right corner stands on row 200, one past the last, so it serves as an end marker and
  // has no row.
  EXPECT_EQ(nullptr, lr.rowPointer());

  auto it = ul + vigra::Diff2D(10, 20);
  EXPECT_EQ(ref(10, 20), *it);
  EXPECT_EQ(ref(13, 25), it(3, 5));
  EXPECT_EQ(ref(7, 20), it[vigra::Diff2D(-3, 0)]);
  ++it.x;
  it.x += 4;
  EXPECT_EQ(ref(15, 20), *it);
  ++it.y;
  EXPECT_EQ(ref(15, 21), *it);
  // Back from (15, 21) to (10, 20), the position the following checks rely on.
  it -= vigra::Diff2D(5, 1);
  EXPECT_EQ(ref(10, 20), *it);
  EXPECT_TRUE(it == ul + vigra::Diff2D(10, 20));
  EXPECT_TRUE(it != ul);
  EXPECT_LT(ul.y, it.y);
  EXPECT_EQ(20, it.y - ul.y);
  EXPECT_EQ(ref(10, 20), it.rowIterator()[0]);
  EXPECT_EQ(ref(10, 20).red(), it->red());

  auto col = it.columnIterator();
  EXPECT_EQ(ref(10, 20), *col);
  ++col;
  EXPECT_EQ(ref(10, 21), *col);
  // col already stands on row 21, so index 10 reads row 31.
  EXPECT_EQ(ref(10, 31), col[10]);
  EXPECT_EQ(10, (col + 10) - col);

  // Moves of x never go to the cache.
  const std::uint64_t misses = img.cacheMisses();
  for (int x = 0; x < 300; ++x, ++it.x) (void)*it;
  EXPECT_EQ(misses, img.cacheMisses());

  vigra::ConstCachedFileImageIterator<RGB8> assigned;
  assigned = it;
  EXPECT_EQ(it.y, assigned.y);
  // Assignment must carry over the row as well as the coordinates, since the target started
  // without an image.
  EXPECT_EQ(it.rowPointer(), assigned.rowPointer());
}

TEST_F(CachedFileImageIterators, VigraAlgorithmsRunThroughTheCache) {
  setBudget(3);
  SwapIoLog io;
  // RGB 16-bit 1000 x 2000: blocks of 256 rows, 8 of them over a budget of 3.
  vigra::BasicImage<RGB16> ref = patternImage<RGB16>(1000, 2000);
  vigra::CachedFileImage<RGB16> img(1000, 2000);
  vigra::copyImage(vigra::srcImageRange(ref), vigra::destImage(img));
  // Eight modified blocks pass through a budget of three, so some must be written out during the
  // copy.
  EXPECT_GT(io.count(SwapOp::Write), 0u);

  vigra::BasicImage<RGB16> back(1000, 2000);
  const std::size_t writes = io.count(SwapOp::Write);
  // This pass may still write: the last blocks filled by the copy above are modified until they
  // are evicted. The count for the read-only check is therefore taken after it.
  vigra::copyImage(vigra::srcImageRange(img), vigra::destImage(back));
  expectSameImage(ref, back);

  // The second pass evicted written blocks only: reading never marks a block modified.
  std::size_t writesAfterRead = io.count(SwapOp::Write);
  vigra::copyImage(vigra::srcImageRange(img), vigra::destImage(back));
  EXPECT_EQ(writesAfterRead, io.count(SwapOp::Write));
  EXPECT_GE(writesAfterRead, writes);

  vigra::CachedFileImage<unsigned char> grey(1000, 2000);
  vigra::BasicImage<unsigned char> greyRef = patternImage<unsigned char>(1000, 2000);
  vigra::copyImage(vigra::srcImageRange(greyRef), vigra::destImage(grey));
  vigra::FindMinMax<unsigned char> greyMinMax;
  vigra::inspectImage(vigra::srcImageRange(grey), greyMinMax);
  EXPECT_EQ(0, greyMinMax.min);
  EXPECT_EQ(255, greyMinMax.max);

  // Cached to cached.
  vigra::CachedFileImage<RGB16> copy(1000, 2000);
  // Source and destination draw on the same budget of three blocks, so a miss in one can take a
  // block from another image in the middle of the copy.
  vigra::copyImage(vigra::srcImageRange(img), vigra::destImage(copy));
  vigra::copyImage(vigra::srcImageRange(copy), vigra::destImage(back));
  // ref has now gone through two cached images, so a pixel lost in either copy shows here.
  expectSameImage(ref, back);
}

TEST_F(CachedFileImageIterators, TiffRoundTripThroughACachedImage) {
  setBudget(2);
  const std::filesystem::path dir = platform::runTempDir();
  // 8-bit RGB from a real photo, 16-bit RGB and grey from patterns.
  vigra::ImageImportInfo photoInfo(VELMORA_TEST_DATA "/photos/pairs/leuvenA.jpg");
  vigra::BasicImage<RGB8> photo(photoInfo.size());
  vigra::importImage(photoInfo, vigra::destImage(photo));

  // The plain image is written to a file, read into a cached image, written again from there and
  // read back into a plain image. Codec input and output thus both run through the cache.
  auto roundTrip = [&](const auto& ref, const std::string& name) {
    // ref is a reference to const, which has to be stripped before value_type can be named.
    typedef typename std::decay_t<decltype(ref)>::value_type T;
    SCOPED_TRACE(name);
    const std::string in = (dir / (name + "_in.tif")).string();
    const std::string out = (dir / (name + "_out.tif")).string();
    vigra::exportImage(vigra::srcImageRange(ref), vigra::ImageExportInfo(in.c_str()));

    vigra::ImageImportInfo info(in.c_str());
    vigra::CachedFileImage<T> cached(info.size());
    vigra::importImage(info, vigra::destImage(cached));
    vigra::exportImage(vigra::srcImageRange(cached), vigra::ImageExportInfo(out.c_str()));

    vigra::ImageImportInfo outInfo(out.c_str());
    // The pixel type is compared too, because a file stored in another depth could still convert
    // back to equal values.
    EXPECT_EQ(std::string(info.getPixelType()), std::string(outInfo.getPixelType()));
    vigra::BasicImage<T> back(outInfo.size());
    vigra::importImage(outInfo, vigra::destImage(back));
    expectSameImage(ref, back);
  };
  roundTrip(photo, "photo_rgb8");
  roundTrip(patternImage<RGB16>(700, 900), "rgb16");      // 4 blocks over a budget of 2
  roundTrip(patternImage<unsigned char>(3000, 1500), "grey");
}

using CachedROIImage = CacheTest;
// Image and mask are both cached, so one region registers two images with the director.
typedef vigra_ext::ROIImage<vigra::CachedFileImage<RGB8>, vigra::CachedFileImage<unsigned char>>
    CachedRoi8;

TEST_F(CachedROIImage, RegionSizesImageAndMask) {
  struct Case {
    const char* name;
    vigra::Rect2D region;
    vigra::Size2D size;
  };
  const Case cases[] = {
      {"region", vigra::Rect2D(100, 50, 500, 350), vigra::Size2D(400, 300)},
      {"empty", vigra::Rect2D(10, 10, 10, 10), vigra::Size2D(1, 1)},
      {"inverted", vigra::Rect2D(10, 10, 5, 20), vigra::Size2D(1, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CachedRoi8 roi;
    EXPECT_EQ(0, roi.m_image.width());
    // Until a region is set, neither image has registered or holds any pixels.
    EXPECT_EQ(0u, director().numImages());
    roi.setROI(c.region);
    // Empty and inverted regions give 1 x 1 images: the inverted one is 10 rows high but still
    // gets a single row.
    EXPECT_EQ(c.size, roi.m_image.size());
    EXPECT_EQ(c.size, roi.m_mask.size());
    EXPECT_EQ(2u, director().numImages());
    // The region is kept as it was given, even when the images were sized 1 x 1.
    EXPECT_EQ(c.region, roi.roi());
  }
  // Destroying the region object takes both images off the director's books.
  EXPECT_EQ(0u, director().numImages());
}

TEST_F(CachedROIImage, PanoramaCoordinatesAddressTheImage) {
  CachedRoi8 roi;
  // Panorama (100, 50) is image pixel (0, 0), and (499, 349) is (399, 299), the last one. The
  // right and bottom edges, 500 and 350, are outside.
  roi.setROI(vigra::Rect2D(100, 50, 500, 350));
  roi.m_image.fetchRowForWriting(0)[0] = RGB8(1, 2, 3);
  roi.m_image.fetchRowForWriting(299)[399] = RGB8(4, 5, 6);
  roi.m_mask.fetchRowForWriting(0)[0] = 255;

  auto ul = roi.imageUpperLeft();
  EXPECT_EQ(nullptr, ul.rowPointer());  // panorama row 0 lies above the region
  EXPECT_EQ(RGB8(1, 2, 3), *(ul + vigra::Diff2D(100, 50)));
  EXPECT_EQ(RGB8(4, 5, 6), *(ul + vigra::Diff2D(499, 349)));
  auto lr = roi.imageLowerRight();
  // Both corners are in panorama coordinates, so they span 500 x 350 from the panorama origin and
  // not the 400 x 300 of the region.
  EXPECT_EQ(vigra::Diff2D(500, 350), lr - ul);
  EXPECT_EQ(nullptr, lr.rowPointer());
  auto range = roi.maskRange();
  EXPECT_EQ(255, *(range.first + vigra::Diff2D(100, 50)));
  EXPECT_EQ(vigra::Diff2D(500, 350), range.second - range.first);

  EXPECT_EQ(RGB8(1, 2, 3), roi.getPixel(100, 50));
  EXPECT_EQ(255, roi.getMask(100, 50));
  // Columns 99 and 500 are the first ones outside on either side and read as 0.
  EXPECT_EQ(0, roi.getMask(99, 50));
  EXPECT_EQ(0, roi.getMask(500, 349));
}

TEST_F(CachedROIImage, GetPixelMarksInsideAndTouchesNothingOutside) {
  setBudget(4);
  CachedRoi8 roi;
  roi.setROI(vigra::Rect2D(0, 0, 2000, 1000));  // 4 image blocks
  roi.m_image.fetchRow(600);                      // block 2 resident and clean
  const std::uint64_t misses = roi.m_image.cacheMisses();
  // Row 600 is resident here, so only the column test can turn these two reads away; the third is
  // one row below the image.
  EXPECT_EQ(RGB8(0, 0, 0), roi.getPixel(-1, 600));
  EXPECT_EQ(RGB8(0, 0, 0), roi.getPixel(2000, 600));
  EXPECT_EQ(RGB8(0, 0, 0), roi.getPixel(5, 1000));
  EXPECT_EQ(misses, roi.m_image.cacheMisses());
  EXPECT_TRUE(roi.m_image.isBlockClean(2));
  roi.getPixel(5, 600);
  // getPixel goes through writable access, so even a plain read marks block 2 (rows 512 to 767),
  // and a marked block is written to the swap file when evicted.
  EXPECT_FALSE(roi.m_image.isBlockClean(2));
}
