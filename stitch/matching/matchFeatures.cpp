/*
 * Checks the input, finds candidate matches for all images with one shared tree, then filters
 * every ordered image pair by itself and joins the surviving points. Data goes from key points
 * into the match table, from there into one result per pair, and last from detection pixels to
 * crop pixels. The table must be full before the pair phase starts; in that phase each cell
 * belongs to a single task, which also empties it. Worker threads share only the table, the
 * results and the finished flags, each at its own index, while progress reports and notes stay
 * with the calling thread.
 */
#include "stitch/matching/matchFeatures.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <ctime>
#include <memory>
#include <set>
#include <thread>

#include "platform/processors.h"
#include "stitch/WorkerTeam.h"
#include "stitch/matching/CandidateMatches.h"
#include "stitch/matching/CropPixels.h"
#include "stitch/matching/FeatureTree.h"
#include "stitch/matching/FrameAgreement.h"
#include "stitch/matching/PointMatch.h"
#include "stitch/matching/RansacHomographyFilter.h"
#include "zeriv_utils/diagnostics.h"
#include "zeriv_utils/virProgress.h"

namespace {

// Tested before the filter, after it and after the overlap check, as each of these can leave fewer
// matches than the one before.
constexpr int kMinMatches = 6;
constexpr int kMaxPointsPerPair = 30;
constexpr int kRansacIterations = 1000;
constexpr int kRansacThreshold = 4;
constexpr int kCircularFisheye = 2;
constexpr int kNormalLens = 0;
// Detection pixels a match may move between its two photos and still count as in place.
constexpr double kInPlace = 2.0;

using KeyPointPtr = boost::shared_ptr<zsift::KeyPoint>;

bool inputFits(const std::vector<std::string>& names, int imageCount,
               const std::vector<KeyPointPtr>& kps, const DetectionParams& params) {
  if (names.size() != kps.size()) {
    ZERIV_ERROR("got " << names.size() << " names for " << kps.size() << " key points");
    return false;
  }
  // Written as a negation so that NaN, for which each comparison is false, is refused as well;
  // isfinite then refuses infinity.
  if (!(params.scale > 0.0) || !std::isfinite(params.scale)) {
    ZERIV_ERROR("detection scale factor " << params.scale << " is not a positive number");
    return false;
  }
  if (params.imageType == kCircularFisheye &&
      !(params.width > 0 && params.height > 0 && params.hfov > 0.0)) {
    ZERIV_ERROR("fisheye detection image " << params.width << "x" << params.height << " with "
                                           << params.hfov << " degrees cannot be mapped back");
    return false;
  }
  for (std::size_t k = 0; k < kps.size(); ++k) {
    // The order matters: the pointer is tested before it is followed, and the descriptor before
    // its length is asked.
    if (!kps[k] || !kps[k]->descriptor ||
        kps[k]->GetDescriptorLength() != zsift::KeyPoint::kDescriptorLength) {
      ZERIV_ERROR("key point " << k << " has no descriptor");
      return false;
    }
    // The pair phase visits only image numbers 0 to imageCount - 1.
    if (kps[k]->imageIndex < 0 || kps[k]->imageIndex >= imageCount) {
      ZERIV_ERROR("key point " << k << " belongs to image " << kps[k]->imageIndex << " of "
                                << imageCount);
      return false;
    }
  }
  return true;
}

// Key points detected twice at one place (another orientation or scale) match twice: one
// control point per position pair is enough, and the first found stays.
PointMatchList distinctPositions(const PointMatchList& list) {
  // Positions are compared exactly, so two matches count as one only when all four coordinates are
  // equal to the last bit.
  std::set<std::array<double, 4>> seen;
  PointMatchList kept;
  kept.reserve(list.size());
  for (const auto& m : list)
    if (seen.insert({m->detX1, m->detY1, m->detX2, m->detY2}).second) kept.push_back(m);
  return kept;
}

// What the content checks of a run compare: the looks' gradients, one per image (null where
// unknown), and whether a pair's homography maps detection pixels of one photo into the other.
struct PairLooks {
  std::vector<std::unique_ptr<LookGradients>> gradients;
  bool homographyOnDetectionPixels = false;

  // An image past the end of the list is answered like one without a look, so the list may be
  // shorter than the image count.
  const LookGradients* of(int image) const {
    return image < static_cast<int>(gradients.size()) ? gradients[image].get() : nullptr;
  }
};

// Matches whose ends keep their pixel place, from a pair of photos that are not one view, are
// the camera's, not the scene's: they go. The rest stays in order.
PointMatchList withoutCameraMarks(int i, int j, const PointMatchList& list, const PairLooks& looks,
                                  std::string& note) {
  const LookGradients* a = looks.of(i);
  const LookGradients* b = looks.of(j);
  if (!a || !b) return list;
  PointMatchList moved, inPlace;
  // The limit itself counts as in place. A shift of (1, 1) is 1.41 pixels and stays in place; a
  // shift of (3, 4) is 5 pixels and counts as moved.
  for (const auto& m : list)
    (std::hypot(m->detX1 - m->detX2, m->detY1 - m->detY2) <= kInPlace ? inPlace : moved).push_back(m);
  // The views are compared only when some match is in place. From here on the list has at least
  // that match, so front() exists.
  if (inPlace.empty() || !areOtherViews(*a, *b)) return list;
  note = std::to_string(inPlace.size()) + (inPlace.size() == 1 ? " match keeps its" : " matches keep their") +
         " place in both " + list.front()->name1 + " and " + list.front()->name2 +
         ", which are not one view: the camera's marks, not the scene; dropped";
  return moved;
}

struct PairResult {
  std::vector<ZerivBase::ControlPoint> points;
  std::string note;  // why matches or the pair went, for the log
};

// The control points of the ordered pair (i, j); releases the pair's matches.
PairResult pairControlPoints(int i, int j, PointMatchList& list, const MatchSettings& settings,
                             const PairLooks& looks) {
  PairResult result;
  std::vector<ZerivBase::ControlPoint>& out = result.points;
  // An empty pair makes no filter and does not call the seed function.
  if (!list.empty()) {
    RansacHomographyFilter filter;
    // Each pair gets a filter and a seed of its own, so with a constant seed its result does not
    // depend on which thread takes it or when.
    filter.seed(settings.seed ? settings.seed() : static_cast<std::uint32_t>(std::time(nullptr)));
    filter.setIterations(kRansacIterations);
    filter.setThreshold(kRansacThreshold);
    // Duplicates go first, so that the minimum below counts distinct positions; otherwise one spot
    // found six times would pass as six matches.
    PointMatchList matches = withoutCameraMarks(i, j, distinctPositions(list), looks, result.note);
    if (matches.size() >= static_cast<std::size_t>(kMinMatches)) {
      PointMatchList outliers;
      filter.filterMatchesRansac(matches, outliers);
      if (matches.size() >= static_cast<std::size_t>(kMinMatches) && looks.homographyOnDetectionPixels &&
          looks.of(i) && looks.of(j)) {
        const HomographyModel& model = filter.bestModel();
        const CellAgreement overlap = agreementOverOverlap(
            *looks.of(i), *looks.of(j), [&model](double x, double y, double& u, double& v) {
              model.transfer(x, y, u, v);
              return std::isfinite(u) && std::isfinite(v);
            });
        if (!overlapMayAgree(overlap)) {
          if (!result.note.empty()) result.note += "; ";
          result.note += "the overlap that " + std::to_string(matches.size()) + " matches between " +
                         matches.front()->name1 + " and " + matches.front()->name2 +
                         " claim does not look alike (" + std::to_string(overlap.alike) + " of " +
                         std::to_string(overlap.textured) + " places agree): the pair makes no points";
          // Emptying the list makes the next size test fail, which is how the pair ends without
          // points. It has to come after the note, which still reads the count and the names.
          matches.clear();
        }
      }
      if (matches.size() >= static_cast<std::size_t>(kMinMatches)) {
        // Only the first 30 places need the right order. Of 45 matches the best 30 by margin move
        // to the front and the other 15 are ignored; 30 or fewer keep the order they have.
        if (matches.size() > static_cast<std::size_t>(kMaxPointsPerPair))
          std::partial_sort(matches.begin(), matches.begin() + kMaxPointsPerPair, matches.end(),
                            compareMatchMargin);
        const std::size_t count =
            std::min(matches.size(), static_cast<std::size_t>(kMaxPointsPerPair));
        for (std::size_t k = 0; k < count; ++k) {
          const PointMatch& m = *matches[k];
          ZerivBase::ControlPoint cp(static_cast<std::uint32_t>(i), m.detX1, m.detY1,
                                     static_cast<std::uint32_t>(j), m.detX2, m.detY2, 0);
          cp.error = 0.0;
          cp.autoMatched = 1;
          out.push_back(cp);
        }
      }
    }
    list.clear();
  }
  return result;
}

// Pairs are filtered on the team's threads; their points join the list in pair order, and
// the calling thread reports each pair done in that order.
void pairPhase(int n, MatchTable& table, int end, virProgress* progress,
               std::vector<ZerivBase::ControlPoint>& out, WorkerTeam& team,
               const MatchSettings& settings, const PairLooks& looks) {
  // Index p stands for the pair (p / n, p % n): with 4 images, index 6 is the pair (1, 2).
  const int pairs = n * n;
  std::vector<PairResult> made(pairs);
  std::vector<std::atomic<bool>> finished(pairs);
  const std::thread::id owner = std::this_thread::get_id();
  int done = 0;
  // Advances over the unbroken run of finished pairs, so pair 5 waits until pair 3 is done. The
  // counter needs no lock because only the calling thread runs this.
  auto reportDone = [&] {
    for (; done < pairs && finished[done].load(std::memory_order_acquire); ++done) {
      // With 4 images and 8 of 16 pairs done, p is 50; for an end of 60 the report is 55 + 250 /
      // 100 = 57 in whole numbers.
      const int p = static_cast<int>(100.0 * (done + 1) / (static_cast<double>(n) * n));
      if (progress && !progress->IsCancelled()) progress->Update((end - 5) + 5 * p / 100, 1);
    }
  };
  ChunkCounter next(0, pairs, 1);
  team.run([&] {
    for (int lo, hi; next.next(lo, hi);) {
      made[lo] = pairControlPoints(lo / n, lo % n, table.at(lo / n, lo % n), settings, looks);
      // The release store comes after the result is written and pairs with the acquire load in
      // reportDone.
      finished[lo].store(true, std::memory_order_release);
      if (std::this_thread::get_id() == owner) reportDone();
    }
  });
  // Other threads may finish their pairs after the calling thread made its last report, so the
  // rest is reported once the team is done.
  reportDone();
  for (auto& pair : made) {
    out.insert(out.end(), pair.points.begin(), pair.points.end());
    if (!pair.note.empty() && settings.note) settings.note(pair.note);
  }
}

}  // namespace

bool matchFeatures(const std::vector<std::string>& names, int imageCount,
                   std::vector<KeyPointPtr> keyPoints, const DetectionParams& params,
                   int progressStart, int progressEnd, virProgress* progress,
                   std::vector<ZerivBase::ControlPoint>& out) {
  return matchFeatures(names, imageCount, std::move(keyPoints), params, progressStart, progressEnd,
                       progress, out, MatchSettings{});
}

bool matchFeatures(const std::vector<std::string>& names, int imageCount,
                   std::vector<KeyPointPtr> keyPoints, const DetectionParams& params,
                   int progressStart, int progressEnd, virProgress* progress,
                   std::vector<ZerivBase::ControlPoint>& out, const MatchSettings& settings) {
  out.clear();
  if (keyPoints.empty()) return false;
  if (!inputFits(names, imageCount, keyPoints, params)) return false;

  const int total = static_cast<int>(keyPoints.size());
  MatchTable table(imageCount);
  // These pointers borrow from keyPoints, which is passed by value and must stay unchanged while
  // the tree is in use.
  std::vector<const float*> descriptors(keyPoints.size());
  for (std::size_t k = 0; k < keyPoints.size(); ++k)
    descriptors[k] = keyPoints[k]->descriptor.get();
  // The limit grows with the logarithm of the number of key points: up to 1000 points give 200,
  // and 10000 give 200 * 1.333, cut to 266.
  const int visitLimit =
      static_cast<int>(200.0 * std::max(1.0, std::log(total) / std::log(1000.0)));
  WorkerTeam team(settings.threads > 0 ? settings.threads : platform::processorCount());
  {
    // The inner block ends the tree's life before the pair phase, which needs only the table.
    const FeatureTree tree(descriptors.data(), total, zsift::KeyPoint::kDescriptorLength,
                           visitLimit);
    searchCandidateMatches(&tree, team, names, keyPoints, table, progressStart, progressEnd,
                           progress);
  }
  PairLooks looks;
  looks.homographyOnDetectionPixels = params.imageType == kNormalLens;
  for (int i = 0; i < imageCount && i < static_cast<int>(settings.looks.size()); ++i)
    looks.gradients.push_back(settings.looks[i] ? std::make_unique<LookGradients>(*settings.looks[i]) : nullptr);
  pairPhase(imageCount, table, progressEnd, progress, out, team, settings, looks);
  // This must come last: the check for matches in place and the overlap check both work in
  // detection pixels.
  toCropPixels(params, out);
  return true;
}
