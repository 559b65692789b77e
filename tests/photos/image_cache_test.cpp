/*
 * Checks how the photo cache turns a photo file into a raw pixel copy on disk and lends it out as
 * a shared wxImage, and how it behaves on replacement, removal, damaged files, a full disk and
 * several threads. Most tests write a photo into the fixture's folder, fetch it with getImage, and
 * then count or inspect the raw files. Calling addImageFile with false only looks an entry up,
 * which is how the tests ask whether a photo is cached. The fixture destroys the cache after each
 * test, but the folder chosen with setTempDir is not put back by it, so tests that change it
 * restore it themselves.
 */
#include "photos/ImageCache.h"
#include "photos/ImageFile.h"
#include "image_test_support.h"
#include "tests/shell/small_disk.h"

#include <sys/stat.h>

#include <atomic>
#include <thread>

using namespace image_test;

namespace {

class ImageCacheTest : public ImageTest {
 protected:
  // The instance is fetched on every call, because a stored pointer would dangle after
  // destroyInstance.
  ImageCache& cache() { return *ImageCache::getInstance(); }
};

// Permission bits of the entry itself: lstat does not follow a symbolic link. If it fails, the
// test is marked failed and the zeroed struct gives 0.
unsigned modeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(0, ::lstat(p.c_str(), &st)) << p;
  return st.st_mode & 0777u;
}

TEST_F(ImageCacheTest, PixelsRoundTripThroughAPrivateRawFile) {
  const wxImage picture = patternImage(37, 23);
  const wxString name = savePng("a.png", picture);

  ImageCacheEntry* entry = cache().addImageFile(name, true);
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(37, entry->getWidth());
  EXPECT_EQ(23, entry->getHeight());
  std::shared_ptr<wxImage> cached = cache().getImage(name);
  ASSERT_TRUE(cached);
  EXPECT_TRUE(samePixels(picture, *cached));

  const std::vector<fs::path> raws = rawFiles();
  ASSERT_EQ(1u, raws.size());
  EXPECT_EQ(std::string(entry->getRawFileName().fn_str()), raws[0].string());
  // Three bytes per pixel and no header: 37 * 23 * 3 = 2553 bytes.
  EXPECT_EQ(37u * 23u * 3u, fs::file_size(raws[0]));
  EXPECT_EQ(0600u, modeOf(raws[0]));
  EXPECT_EQ(0700u, modeOf(raws[0].parent_path()));
  // The raw copy lives in the run's private folder, named independently of the photo.
  EXPECT_EQ(platform::runTempDir(), raws[0].parent_path().parent_path());
  EXPECT_EQ(std::string::npos, raws[0].filename().string().find("a_png"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(picture.GetData()), 37 * 23 * 3),
            readBytes(entry->getRawFileName()));
}

TEST_F(ImageCacheTest, AlphaIsNotKept) {
  wxImage picture = patternImage(8, 5);
  picture.InitAlpha();
  picture.SetAlpha(1, 1, 17);
  const wxString name = savePng("alpha.png", picture);
  ASSERT_TRUE(cache().addImage(name, picture, true));
  std::shared_ptr<wxImage> cached = cache().getImage(name);
  ASSERT_TRUE(cached);
  // samePixels compares only the colour bytes, so the missing alpha channel needs its own check.
  EXPECT_FALSE(cached->HasAlpha());
  EXPECT_TRUE(samePixels(picture, *cached));
}

TEST_F(ImageCacheTest, NamesAreExactKeysAndTheFirstImageStays) {
  const wxImage first = patternImage(6, 4, 1);
  const wxString name = savePng("Photo.png", first);
  ImageCacheEntry* entry = cache().addImage(name, first, true);
  ASSERT_NE(nullptr, entry);
  // Seed 2 gives other pixels than seed 1, so the comparison below would show if the second
  // picture had replaced the first.
  EXPECT_EQ(entry, cache().addImage(name, patternImage(6, 4, 2), true));
  EXPECT_EQ(entry, cache().addImageFile(name, false));
  EXPECT_TRUE(samePixels(first, *cache().getImage(name)));

  wxString upper = name;
  upper.Replace("Photo.png", "PHOTO.png");
  EXPECT_EQ(nullptr, cache().addImageFile(upper, false));
  // The pixels are handed in here, so the entry does not depend on a file being read under the
  // changed name.
  ImageCacheEntry* other = cache().addImage(upper, patternImage(6, 4, 3), true);
  EXPECT_NE(nullptr, other);
  EXPECT_NE(entry, other);
  EXPECT_EQ(nullptr, cache().addImage(wx(dir / "never.png"), first, false));
}

// Replacing the separators with underscores would turn both a_b/c.png and a/b_c.png into
// a_b_c.png, so such a name alone cannot tell the raw copies apart.
TEST_F(ImageCacheTest, FlattenedPathsThatLookAlikeStayDistinct) {
  const wxImage one = patternImage(10, 10, 1);
  const wxImage two = patternImage(10, 10, 2);
  const wxString a = savePng("a_b/c.png", one);
  const wxString b = savePng("a/b_c.png", two);
  ASSERT_TRUE(cache().getImage(a));
  ASSERT_TRUE(cache().getImage(b));
  EXPECT_TRUE(samePixels(one, *cache().getImage(a)));
  EXPECT_TRUE(samePixels(two, *cache().getImage(b)));
  EXPECT_EQ(2u, rawFiles().size());
}

TEST_F(ImageCacheTest, ClearRemovesEveryRawFileButLentImagesStayValid) {
  cache().clear();  // nothing to do
  const wxImage picture = patternImage(9, 7, 4);
  std::vector<wxString> names;
  for (const char* n : {"x.png", "y.png", "z.png"}) names.push_back(savePng(n, patternImage(9, 7)));
  names.push_back(savePng("kept.png", picture));
  // getImage decodes and adds a photo that is not cached yet, so this loop leaves one raw file per
  // name.
  for (const wxString& n : names) ASSERT_TRUE(cache().getImage(n));
  std::shared_ptr<wxImage> held = cache().getImage(names.back());
  EXPECT_EQ(4u, rawFiles().size());

  cache().clear();
  EXPECT_TRUE(rawFiles().empty());
  // The photo file still exists, so a null result shows that the entry itself is gone.
  EXPECT_EQ(nullptr, cache().addImageFile(names[0], false));
  EXPECT_TRUE(samePixels(picture, *held));

  // Destroying the cache removes its private folder too.
  const fs::path folder = std::string(cache().getRawFolder().fn_str());
  // The folder's path was copied first, since asking for it needs a living instance. The held
  // image must outlive even the cache.
  ImageCache::destroyInstance();
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(samePixels(picture, *held));
}

TEST_F(ImageCacheTest, RawFileDeletedBehindTheCachesBack) {
  const wxImage picture = patternImage(12, 8, 5);
  const wxString name = savePng("gone.png", picture);
  std::shared_ptr<wxImage> first = cache().getImage(name);
  ASSERT_TRUE(first);
  for (const fs::path& raw : rawFiles()) fs::remove(raw);

  // The mapping does not depend on the name: the photo is still there.
  std::shared_ptr<wxImage> again = cache().getImage(name);
  ASSERT_TRUE(again);
  EXPECT_TRUE(samePixels(picture, *again));
  // A replacement writes a new raw copy.
  const wxImage next = patternImage(8, 12, 6);
  // 12 x 8 and 8 x 12 take the same 288 bytes, so a stale copy could not be told by its size; the
  // pixels have to be compared.
  std::shared_ptr<wxImage> replaced = cache().updateImage(name, next);
  ASSERT_TRUE(replaced);
  EXPECT_TRUE(samePixels(next, *replaced));
  EXPECT_EQ(1u, rawFiles().size());
}

TEST_F(ImageCacheTest, EntryWithoutDataDecodesItsPhotoWhenAsked) {
  const wxImage picture = patternImage(5, 9, 7);
  const wxString name = savePng("later.png", picture);
  // An invalid image makes an entry without pixels: its raw file name is the noImageData marker
  // and nothing is written to disk.
  ImageCacheEntry* entry = cache().addImage(name, wxImage(), true);
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(ImageCacheEntry::noImageData(), entry->getRawFileName());
  EXPECT_TRUE(rawFiles().empty());

  std::shared_ptr<wxImage> cached = cache().getImage(name);
  ASSERT_TRUE(cached);
  EXPECT_TRUE(samePixels(picture, *cached));
  // The entry obtained before decoding is the one that gets the raw file, so the old pointer shows
  // the new name.
  EXPECT_NE(ImageCacheEntry::noImageData(), entry->getRawFileName());
  EXPECT_EQ(1u, rawFiles().size());
}

TEST_F(ImageCacheTest, UpdateReplacesPixelsWithoutDisturbingLentImages) {
  // Updating an unknown photo must not add it, which the lookup on the next line confirms.
  EXPECT_EQ(nullptr, cache().updateImage(wx(dir / "unknown.png"), patternImage(3, 3)));
  EXPECT_EQ(nullptr, cache().addImageFile(wx(dir / "unknown.png"), false));

  const wxImage before = patternImage(16, 9, 1);
  const wxString name = savePng("turn.png", before);
  std::shared_ptr<wxImage> lent = cache().getImage(name);
  ASSERT_TRUE(lent);
  // Turning 16 x 9 gives 9 x 16, so the entry's width must become 9 along with the new pixels.
  const wxImage after = before.Rotate90(true);
  std::shared_ptr<wxImage> updated = cache().updateImage(name, after);
  ASSERT_TRUE(updated);
  EXPECT_TRUE(samePixels(after, *updated));
  EXPECT_TRUE(samePixels(after, *cache().getImage(name)));
  EXPECT_TRUE(samePixels(before, *lent));
  EXPECT_EQ(9, cache().addImageFile(name, false)->getWidth());
  EXPECT_EQ(1u, rawFiles().size());  // the old raw copy is gone

  // An invalid replacement is refused and the photo keeps its pixels.
  EXPECT_EQ(nullptr, cache().updateImage(name, wxImage()));
  EXPECT_TRUE(samePixels(after, *cache().getImage(name)));
}

TEST_F(ImageCacheTest, RemoveDeletesTheRawFile) {
  const wxString name = savePng("r.png", patternImage(4, 4));
  ASSERT_TRUE(cache().getImage(name));
  // Removing a photo that was never cached leaves the other entries and their raw files alone.
  cache().removeImage(wx(dir / "not-cached.png"));
  EXPECT_EQ(1u, rawFiles().size());
  cache().removeImage(name);
  EXPECT_TRUE(rawFiles().empty());
  EXPECT_EQ(nullptr, cache().addImageFile(name, false));
}

TEST_F(ImageCacheTest, BrokenFilesAreRefusedAndNothingIsAdded) {
  const std::string jpeg = readBytes(saveJpeg("good.jpg", patternImage(64, 48)));
  std::string badHeader = jpeg;
  // The first two bytes, the JPEG start marker, are kept, so the file still looks like a JPEG and
  // fails only further into its header.
  for (size_t i = 2; i < 200 && i < badHeader.size(); ++i) badHeader[i] = '\x5a';
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"truncated.jpg", jpeg.substr(0, jpeg.size() * 2 / 3)},
      {"cut-in-header.jpg", jpeg.substr(0, 100)},
      {"bad-header.jpg", badHeader},
      {"text.png", "this is not a picture\n"},
      {"empty.jpg", ""},
  };
  for (const Case& c : cases) {
    const wxString name = writeBytes(c.name, c.bytes);
    // The order matters: two attempts to load must both fail, and the lookup after them shows that
    // neither left an entry behind.
    EXPECT_EQ(nullptr, cache().addImageFile(name, true)) << c.name;
    EXPECT_EQ(nullptr, cache().getImage(name)) << c.name;
    EXPECT_EQ(nullptr, cache().addImageFile(name, false)) << c.name;
  }
  EXPECT_EQ(nullptr, cache().getImage(wx(dir / "missing.jpg")));
  EXPECT_TRUE(rawFiles().empty());
}

TEST_F(ImageCacheTest, PhotoThatVanishesOrBreaksIsReportedAsAnError) {
  const wxString name = savePng("v.png", patternImage(4, 4));
  ASSERT_TRUE(cache().getImage(name));
  // Unlike a deleted raw copy, a deleted photo makes getImage fail even though its pixels are
  // cached.
  fs::remove(std::string(name.fn_str()));
  EXPECT_EQ(nullptr, cache().getImage(name));
  EXPECT_NE(std::string::npos, diagnostics.str().find("ERROR: "));
  EXPECT_NE(std::string::npos, diagnostics.str().find("v.png does not exist! Please check!"));

  const wxString broken = writeBytes("broken.png", "no picture");
  // Adding an entry without pixels succeeds for an unreadable photo; the error comes only when
  // getImage tries to decode it. The entry stays, still without a raw file.
  ImageCacheEntry* entry = cache().addImage(broken, wxImage(), true);
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(nullptr, cache().getImage(broken));
  EXPECT_NE(std::string::npos,
            diagnostics.str().find("#0001002 Failed to open file. Can not find the file."));
  EXPECT_EQ(ImageCacheEntry::noImageData(), entry->getRawFileName());
}

TEST_F(ImageCacheTest, TempDirIsCreatedPrivateAndAFailureKeepsThePreviousOne) {
  const fs::path base = dir / "temp";
  ASSERT_TRUE(ImageCache::setTempDir(wx(base)));
  EXPECT_EQ(0700u, modeOf(base));
  // A regular file cannot be a parent folder, so creating the path below it must fail.
  const fs::path blocker = std::string(writeBytes("file", "x").fn_str());
  EXPECT_FALSE(ImageCache::setTempDir(wx(blocker / "sub")));
  EXPECT_FALSE(ImageCache::setTempDir(wxString()));

  const wxString name = savePng("t.png", patternImage(3, 2));
  ASSERT_TRUE(cache().getImage(name));
  const std::vector<fs::path> raws = rawFiles();
  ASSERT_EQ(1u, raws.size());
  // The raw copy lies under `base`, so neither refused call changed the folder in use.
  EXPECT_EQ(base, raws[0].parent_path().parent_path());
  EXPECT_EQ(0700u, modeOf(raws[0].parent_path()));
  // The setting is static and `base` is deleted with the test's folder, so later tests need the
  // run's folder back.
  ASSERT_TRUE(ImageCache::setTempDir(wx(platform::runTempDir())));
}

TEST_F(ImageCacheTest, ThreadsShareTheCacheSafely) {
  std::vector<wxString> names;
  std::vector<wxImage> pictures;
  for (int i = 0; i < 3; ++i) {
    pictures.push_back(patternImage(20 + i, 10, i));
    names.push_back(savePng("t" + std::to_string(i) + ".png", pictures.back()));
  }
  // Threads only count mismatches here; the total is checked once, after all of them have joined.
  std::atomic<int> wrong{0};
  auto reader = [&](int t) {
    for (int round = 0; round < 30; ++round) {
      // The offset spreads the threads over the photos: in round 0, threads 0 to 3 ask for photos
      // 0, 1, 2 and 0.
      const int i = (round + t) % 3;
      std::shared_ptr<wxImage> img = ImageCache::getInstance()->getImage(names[i]);
      // A photo is either its own pixels or the turned copy another thread stored.
      if (!img || (!samePixels(pictures[i], *img) && !samePixels(pictures[i].Rotate90(true), *img)))
        ++wrong;
      // Rounds 9, 19 and 29 store the turned copy while other threads may be reading the same
      // photo.
      if (round % 10 == 9) ImageCache::getInstance()->updateImage(names[i], pictures[i].Rotate90(true));
      // Rounds 14 and 29 drop the entry. The next getImage decodes the file again, which brings
      // back the unturned pixels.
      if (round % 15 == 14) ImageCache::getInstance()->removeImage(names[i]);
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(reader, t);
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(0, wrong.load());
}

TEST(ImageFileTest, TruncatedJpegIsRecognised) {
  const std::string path = VELMORA_TEST_DATA "/photos/pairs/roofs1.jpg";
  EXPECT_FALSE(isTruncatedJpeg(path));
  // A PNG has no JPEG end marker, yet it must not be reported as a cut JPEG.
  EXPECT_FALSE(isTruncatedJpeg(VELMORA_TEST_DATA "/photos/pairs/graf1.png"));
}

TEST_F(ImageCacheTest, JpegEndChecksAcceptTrailersAndRefuseCuts) {
  const std::string jpeg = readBytes(VELMORA_TEST_DATA "/photos/pairs/roofs1.jpg");
  // The trailer puts the end marker more than 300 bytes before the end of the file, so looking at
  // the last two bytes alone would wrongly refuse it.
  const wxString trailer = writeBytes("trailer.jpg", jpeg + std::string(300, '\0') + "tail");
  EXPECT_FALSE(isTruncatedJpeg(trailer));
  wxImage image;
  EXPECT_TRUE(loadImageFile(trailer, image));
  // The smallest cut takes off just two bytes, the length of the end marker; the others lose image
  // data as well.
  for (size_t cut : {jpeg.size() - 2, jpeg.size() / 2, size_t{5000}}) {
    const wxString name = writeBytes("cut.jpg", jpeg.substr(0, cut));
    EXPECT_TRUE(isTruncatedJpeg(name)) << cut;
    EXPECT_FALSE(loadImageFile(name, image)) << cut;
    // `image` still held the picture loaded from the trailer file, so a failed load has to leave
    // it invalid rather than keep old pixels.
    EXPECT_FALSE(image.IsOk());
  }
}

}  // namespace

namespace {

// A cache whose folder lies on a full disk cannot keep the photo's copy: the caller that asks
// why learns the photo, the folder and the system's reason, and no box is shown.
TEST_F(ImageCacheTest, ACopyThatCannotBeKeptSaysWhy) {
  app_test::SmallDisk disk;
  SKIP_WITHOUT_SMALL_DISK(disk);
  const wxString name = savePng("fine.png", patternImage(300, 300));
  // The cache folder is made while there is still room, so that the later failure comes from
  // writing the copy.
  ASSERT_TRUE(ImageCache::setTempDir(wx(disk.root() / "cache")));
  // The raw copy needs 300 * 300 * 3 = 270000 bytes, far more than the 65536 left free.
  disk.FillLeaving(64 * 1024);

  std::string why;
  EXPECT_EQ(nullptr, cache().getImage(name, &why));
  EXPECT_NE(std::string::npos, why.find(name.utf8_string())) << why;
  EXPECT_NE(std::string::npos, why.find((disk.root() / "cache").string())) << why;
  EXPECT_NE(std::string::npos, why.find("No space left on device")) << why;
  // With `why` given, the reason goes to the caller and no error line is written.
  EXPECT_EQ(std::string::npos, diagnostics.str().find("ERROR: ")) << diagnostics.str();
  // The disk object is destroyed at the end of this body, before TearDown runs, so the cache must
  // let go of its folder there first.
  ImageCache::destroyInstance();
  ASSERT_TRUE(ImageCache::setTempDir(wx(platform::runTempDir())));
}

TEST_F(ImageCacheTest, AskingWhyShowsNothingAndAMissingPhotoIsToldOnce) {
  const wxString name = savePng("gone.png", patternImage(4, 4));
  ASSERT_TRUE(cache().getImage(name));
  fs::remove(std::string(name.fn_str()));
  std::string why;
  // Asking with `why` must not use up the one report: the plain calls below still have to write
  // it.
  EXPECT_EQ(nullptr, cache().getImage(name, &why));
  EXPECT_NE(std::string::npos, why.find("gone.png does not exist")) << why;
  EXPECT_EQ(std::string::npos, diagnostics.str().find("ERROR: ")) << diagnostics.str();

  // Each look at the photo (a click on its thumbnail) would tell it again.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(nullptr, cache().getImage(name));
  const std::string told = diagnostics.str();
  const auto first = told.find("does not exist! Please check!");
  ASSERT_NE(std::string::npos, first) << told;
  // Searching from just past the first match finds any second report; three looks may produce only
  // one.
  EXPECT_EQ(std::string::npos, told.find("does not exist! Please check!", first + 1)) << told;
}

}  // namespace
