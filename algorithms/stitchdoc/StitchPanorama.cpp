#include "algorithms/stitchdoc/StitchPanorama.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <utility>

#include "algorithms/basic/CenterHorizontally.h"
#include "algorithms/basic/StraightenPanorama.h"
#include "panodata/FullSphereSize.h"
#include "panodata/ImageVariableGroup.h"
#include "zeriv_utils/diagnostics.h"
#include "zeriv_utils/stl_utils.h"
#include "zeriv_utils/utils.h"

using namespace ZerivBase;

namespace {

// Truncated toward zero; values beyond the int range (or NaN) saturate instead of wrapping.
int truncateToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

vigra::Rect2D circleCrop(const std::array<double, 6>& block) {
  const double cx = block[3], cy = block[4], r = block[5];
  return vigra::Rect2D(truncateToInt(cx - r), truncateToInt(cy - r), truncateToInt(cx + r), truncateToInt(cy + r));
}

// The field of view across the image's height: the same lens seen with the sides swapped. The
// angle grows with the side for a fisheye but not for a rectilinear lens, so it goes through
// the focal length.
double hfovAcrossHeight(const SrcPanoImage& image) {
  const vigra::Size2D size = image.getSize();
  const vigra::Size2D swapped(size.y, size.x);
  const int projection = image.getProjection();
  const double focal = SrcPanoImage::calcFocalLength(projection, image.getHFOV(), image.getCropFactor(), size);
  const double hfov = focal > 0 ? SrcPanoImage::calcHFOV(projection, focal, image.getCropFactor(), swapped) : 0.0;
  if (hfov > 0 && hfov < 360) return hfov;
  return size.y * image.getHFOV() / size.x;
}

// The roll against the pixels as the file stores them of a photo turned by the given degrees.
float rollAsStored(double roll, int turn) {
  float stored = static_cast<float>(roll) - static_cast<float>(turn);
  if (stored > 180.f) stored = stored - 360.f;
  if (stored < -180.f) stored = stored + 360.f;
  return stored;
}

// Degrees of a turn as clockwise quarter turns, 0 to 3.
int quarterTurnsOf(int degrees) { return ((static_cast<int>(std::lround(degrees / 90.0)) % 4) + 4) % 4; }

// Whether the file stores the photo held turned by the degrees on its side. The turn alone
// tells: at a pole yaw and roll trade places, so the optimised roll says nothing of it.
bool liesOnItsSide(int turn) { return quarterTurnsOf(turn) % 2 == 1; }

// Where a point of a photo held turned by the given degrees (the stored pixels turned
// counter-clockwise; 90, 180 or 270) lies in the pixels as the file stores them, which are the
// held ones turned clockwise by as much. Pixel edges at whole numbers; held is the held size.
DoublePoint centreAsStored(DoublePoint p, vigra::Size2D held, int degrees) {
  const int quarterTurns = quarterTurnsOf(degrees);
  double width = held.x, height = held.y;
  for (int i = 0; i < quarterTurns; ++i) {
    p = DoublePoint(height - p.y, p.x);  // a quarter turn clockwise of a width x height picture
    std::swap(width, height);
  }
  return p;
}

// The size of the file as stored of a photo held turned by the given degrees.
vigra::Size2D sizeAsStored(vigra::Size2D held, int degrees) {
  return quarterTurnsOf(degrees) % 2 ? vigra::Size2D(held.y, held.x) : held;
}

}  // namespace

void StitchPanorama::LoadImagesAndPoints(StitchInput input) {
  replaceControlPoints(input.controlPoints != nullptr ? *input.controlPoints : CPVector());
  cropBlock = input.cropBlock;
  const vigra::Rect2D crop = circleCrop(cropBlock);
  char text[160];
  std::snprintf(text, sizeof text, "corp info: left=%d,top=%d,right=%d,bottom=%d", crop.left(), crop.top(),
                crop.right(), crop.bottom());
  zeriv_utils::logToToolkit(zeriv_utils::LogLevel::Warn, text);

  LensStackGroups groups(*this);
  for (const std::string& name : input.fileNames) {
    SrcPanoImage image;
    image.setFilename(name);
    image.setCropFactor(1.0);
    image.setSize(vigra::Size2D(input.width, input.height));
    switch (input.lensType) {
      case 0:
        image.setProjection(0);
        image.setCropMode(1);
        image.setCropRect(crop);
        break;
      case 2:
      case 5:
        image.setProjection(2);
        image.setCropMode(2);
        image.setCropRect(crop);
        break;
      case 3:
        image.setProjection(3);
        image.setCropMode(1);
        image.setCropRect(crop);
        break;
      default:
        break;
    }
    image.setHFOV(input.hfov);
    const unsigned int n = appendImage(image);
    groups.updatePartNumbers();
    groups.getLenses().switchParts(n, 0);
    replaceImage(n, image);
  }
  finishChanges();
}

void StitchPanorama::Optimize() {
  PanoramaOptions options = outputOptions();
  setFullSphereWidth(options, 30000);
  assignOutputOptions(options);
  const double scale = m_steps.panoramaScale ? m_steps.panoramaScale(*this) : 1.0;
  const int width = zeriv_utils::roundToNearestInt(scale * options.width);
  // A scale that gives no positive width keeps the full size rather than a broken panorama.
  if (width > 0) {
    setFullSphereWidth(options, static_cast<unsigned int>(width));
    assignOutputOptions(options);
  }

  const NamedVariablesVector start = allVariableTables();
  droppedPoints.clear();
  droppedBeforeOptimising = 0;
  pointsAgree = true;
  reRuns = 0;
  openLoop.clear();
  openLoopDegrees = 0.0;
  heldApart.clear();
  DropPairsBreakingLoops();
  if (droppedBeforeOptimising > 0 && getControlPointCount() == 0) {
    pointsAgree = false;
  } else {
    if (m_steps.optimize) m_steps.optimize(*this);
    DropContradictedPoints(start);
    if (!pointsAgree) KeepLargestAgreeingGroup(start);
    if (!openLoop.empty()) JudgeOpenLoop(start);
  }
  if (!openLoop.empty()) pointsAgree = false;
  MeasurePairMisses();
  RotationMatrix3 zero;
  zero.setZero();
  StraightenPanorama(*this, zero).run();
  CenterHorizontally(*this, m_steps.coverage).run();

  if (m_steps.errorStats) {
    const ControlPointErrorStats stats = m_steps.errorStats(*this);
    cpErrorMin = stats.min;
    cpErrorMax = stats.max;
    cpErrorMean = stats.mean;
    cpErrorVariance = stats.variance;
  }

  TurnToStoredPixels();
}

void StitchPanorama::DropPoints(std::vector<unsigned int> numbers) {
  // Highest numbers first, so that the others keep theirs.
  std::sort(numbers.rbegin(), numbers.rend());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  for (unsigned int k : numbers) {
    if (k >= getControlPointCount()) continue;
    droppedPoints.push_back(controlPointAt(k));
    deleteControlPoint(k);
  }
}

void StitchPanorama::DropPairsBreakingLoops() {
  if (!m_steps.pairLoops) return;
  const PairCheck check = m_steps.pairLoops(*this);
  openLoop = check.openLoop;
  openLoopDegrees = check.openByDegrees;
  if (check.off.empty()) return;
  CPVector points = allControlPoints();
  for (std::size_t k = 0; k < check.off.size(); ++k)
    if (check.off[k] < points.size()) points[check.off[k]].error = check.offBy[k];
  copyErrors(points);
  DropPoints(check.off);
  droppedBeforeOptimising = droppedPoints.size();
}

void StitchPanorama::DropContradictedPoints(const NamedVariablesVector& start) {
  // A set that still disagrees after these runs is not one panorama its points can be
  // trusted for.
  constexpr int kMostReRuns = 3;
  if (!m_steps.contradicted || !m_steps.optimize) return;
  PointJudgement judgement = m_steps.contradicted(*this, 0.0);
  // Wrong pairs bend the optimisation. An alignment that they cannot bend shows the pairs
  // whose photos lie apart; it chains every pair's small errors, so what it finds otherwise
  // is left to the optimisation's own judgement.
  if (!judgement.off.empty() && m_steps.judge) {
    const NamedVariablesVector optimised = allVariableTables();
    const CPVector optimisedPoints = allControlPoints();
    setAllVariables(start);
    m_steps.judge(*this);
    const PointJudgement judged = m_steps.contradicted(*this, 0.0);
    if (judged.apart.empty()) {
      setAllVariables(optimised);
      copyErrors(optimisedPoints);
    } else {
      judgement.off = judged.apart;
    }
  }
  for (int runs = 0;; ++runs) {
    if (judgement.off.empty()) {
      pointsAgree = !judgement.pairsMissTogether;
      return;
    }
    if (runs >= kMostReRuns) {
      pointsAgree = false;
      return;
    }
    DropPoints(judgement.off);
    if (getControlPointCount() == 0) {
      pointsAgree = false;
      return;
    }
    setAllVariables(start);
    m_steps.optimize(*this);
    ++reRuns;
    judgement = m_steps.contradicted(*this, judgement.limit);
  }
}

namespace {

using ImagePair = std::pair<unsigned int, unsigned int>;

// The matched plain points of each image pair, by number, and each pair's median error.
std::map<ImagePair, std::vector<unsigned int>> matchedPairs(const PanoramaData& pano, bool matchedOnly) {
  std::map<ImagePair, std::vector<unsigned int>> pairs;
  for (unsigned int k = 0; k < pano.getControlPointCount(); ++k) {
    const ControlPoint& cp = pano.controlPointAt(k);
    if (cp.mode != 0 || cp.image1 == cp.image2 || (matchedOnly && cp.autoMatched == 0)) continue;
    pairs[{std::min(cp.image1, cp.image2), std::max(cp.image1, cp.image2)}].push_back(k);
  }
  return pairs;
}

double medianErrorOf(const PanoramaData& pano, const std::vector<unsigned int>& numbers) {
  std::vector<double> errors;
  for (unsigned int k : numbers) errors.push_back(pano.controlPointAt(k).error);
  if (errors.empty()) return 0.0;
  const auto middle = errors.begin() + static_cast<std::ptrdiff_t>(errors.size() / 2);
  std::nth_element(errors.begin(), middle, errors.end());
  return *middle;
}

}  // namespace

void StitchPanorama::KeepLargestAgreeingGroup(const NamedVariablesVector& start) {
  // Each round costs an optimisation; a set this far from agreeing has few photos to save.
  constexpr int kMostPairDrops = 8;
  if (!m_steps.contradicted || !m_steps.optimize) return;
  for (int round = 0; round < kMostPairDrops && !pointsAgree; ++round) {
    const auto pairs = matchedPairs(*this, true);
    const std::vector<unsigned int>* worst = nullptr;
    double worstMiss = -1;
    for (const auto& entry : pairs) {
      const double miss = medianErrorOf(*this, entry.second);
      if (miss > worstMiss) worstMiss = miss, worst = &entry.second;
    }
    if (!worst) return;
    DropPoints(*worst);
    if (getControlPointCount() == 0) return;
    setAllVariables(start);
    m_steps.optimize(*this);
    ++reRuns;
    PointJudgement judgement = m_steps.contradicted(*this, 0.0);
    if (!judgement.off.empty()) {
      DropPoints(judgement.off);
      if (getControlPointCount() == 0) return;
      setAllVariables(start);
      m_steps.optimize(*this);
      ++reRuns;
      judgement = m_steps.contradicted(*this, judgement.limit);
    }
    pointsAgree = judgement.off.empty() && !judgement.pairsMissTogether;
  }
}

namespace {

// Pairs whose points meet within this many photo pixels agree: matches of a lens set right do.
constexpr double kAgreePixels = 3.0;
// A pair, or all pairs of a photo, hold the others apart when they are this many times further
// off than every pair away from them: a loop shared out evenly blames nothing.
constexpr double kStandsOut = 3.0;

std::map<ImagePair, double> pairMisses(const PanoramaData& pano) {
  std::map<ImagePair, double> misses;
  for (const auto& [pair, numbers] : matchedPairs(pano, true)) misses[pair] = medianErrorOf(pano, numbers);
  return misses;
}

double worstOf(const std::map<ImagePair, double>& misses) {
  double worst = 0.0;
  for (const auto& entry : misses) worst = std::max(worst, entry.second);
  return worst;
}

// Whether a pair holds photo a or photo b.
std::function<bool(const ImagePair&)> touching(unsigned int a, unsigned int b) {
  return [a, b](const ImagePair& p) { return p.first == a || p.second == a || p.first == b || p.second == b; };
}

// The least miss of the pairs that touch, and the largest of those that do not.
std::pair<double, double> touchingAndRest(const std::map<ImagePair, double>& misses,
                                          const std::function<bool(const ImagePair&)>& touches) {
  double least = HUGE_VAL, rest = 0.0;
  for (const auto& [pair, miss] : misses) {
    if (touches(pair)) least = std::min(least, miss);
    else rest = std::max(rest, miss);
  }
  return {least, rest};
}

bool standsOut(const std::pair<double, double>& touchingAndRest) {
  const auto [least, rest] = touchingAndRest;
  return least < HUGE_VAL && least > kAgreePixels && least >= kStandsOut * rest;
}

// What may hold a loop open, most likely first: a photo all of whose pairs stand out, then a
// pair that does; where nothing does (a loop bent shut), a photo or a pair of far fewer points
// than any other.
std::vector<HeldApart> loopCandidates(const PanoramaData& pano, const std::map<ImagePair, double>& misses,
                                      double openDegrees) {
  std::vector<HeldApart> candidates;
  for (unsigned int image = 0; image < pano.getImageCount(); ++image) {
    const auto mine = touchingAndRest(misses, touching(image, image));
    if (standsOut(mine)) candidates.push_back({image, image, mine.first});
  }
  for (const auto& [pair, miss] : misses)
    if (miss > kAgreePixels && miss >= kStandsOut * touchingAndRest(misses, touching(pair.first, pair.second)).second)
      candidates.push_back({pair.first, pair.second, miss});
  // A loop bent shut with nothing standing out: a photo, or a pair, of far fewer points than
  // any other is the likeliest wrong, as a few look-alikes are; the loop's gap is what it
  // held open.
  if (candidates.empty()) {
    std::map<ImagePair, double> counts;
    for (const auto& [pair, numbers] : matchedPairs(pano, true)) counts[pair] = double(numbers.size());
    const SrcPanoImage& first = pano.imageAt(0);
    const double gap = first.getHFOV() > 0 ? openDegrees * first.getSize().x / first.getHFOV() : 0.0;
    const auto fewer = [&counts](const std::function<bool(const ImagePair&)>& touches) {
      double most = 0.0, least = HUGE_VAL;
      for (const auto& [pair, count] : counts) {
        if (touches(pair)) most = std::max(most, count);
        else least = std::min(least, count);
      }
      return most > 0 && kStandsOut * most <= least;
    };
    for (unsigned int image = 0; image < pano.getImageCount(); ++image)
      if (fewer(touching(image, image))) candidates.push_back({image, image, gap});
    for (const auto& entry : counts) {
      const ImagePair w = entry.first;
      if (fewer([w](const ImagePair& p) { return p == w; })) candidates.push_back({w.first, w.second, gap});
    }
  }
  return candidates;
}

}  // namespace

bool StitchPanorama::LoopMade(const NamedVariablesVector& start) {
  // The pairs' own points as the lens bent them against the lens they were matched under, as
  // the loop check before the optimiser allows a field of view a little off.
  constexpr double kTimesOwn = 1.5, kWorsePixels = 0.02;
  if (!pointsAgree || worstOf(pairMisses(*this)) > kAgreePixels) return false;
  const NamedVariablesVector optimised = allVariableTables();
  const double bent = pairsOwnMiss(*this);
  setAllVariables(start);
  const double given = pairsOwnMiss(*this);
  setAllVariables(optimised);
  return bent <= kTimesOwn * given + kWorsePixels;
}

bool StitchPanorama::OptimizeWithout(const std::vector<unsigned int>& numbers, const NamedVariablesVector& start) {
  DropPoints(numbers);
  if (getControlPointCount() == 0) return pointsAgree = false;
  setAllVariables(start);
  m_steps.optimize(*this);
  ++reRuns;
  pointsAgree = true;
  DropContradictedPoints(start);
  return LoopMade(start);
}

void StitchPanorama::JudgeOpenLoop(const NamedVariablesVector& start) {
  // Each photo or pair blamed costs a few optimisations; a loop held open by more is not one
  // panorama the points can be trusted for.
  constexpr int kMostBlamed = 2;
  if (!m_steps.optimize || !m_steps.contradicted) return;
  for (int round = 0;; ++round) {
    const std::map<ImagePair, double> misses = pairMisses(*this);
    if (LoopMade(start)) {
      openLoop.clear();
      openLoopDegrees = 0.0;
      return;
    }
    if (round >= kMostBlamed) return;
    const std::vector<HeldApart> candidates = loopCandidates(*this, misses, openLoopDegrees);
    const CPVector points = allControlPoints();
    const CPVector dropped = droppedPoints;
    const NamedVariablesVector variables = allVariableTables();
    const int runs = reRuns;
    const bool agreed = pointsAgree;
    bool mended = false;
    for (const HeldApart& c : candidates) {
      std::vector<unsigned int> numbers;
      for (unsigned int k = 0; k < points.size(); ++k) {
        const ControlPoint& cp = points[k];
        if (cp.mode != 0 || cp.autoMatched == 0) continue;
        const bool first = cp.image1 == c.first || cp.image2 == c.first;
        const bool second = cp.image1 == c.second || cp.image2 == c.second;
        if (c.photoLeftOut() ? first : first && second) numbers.push_back(k);
      }
      if (OptimizeWithout(numbers, start)) {
        heldApart.push_back(c);
        mended = true;
        break;
      }
      replaceControlPoints(points);
      droppedPoints = dropped;
      setAllVariables(variables);
      reRuns = runs;
      pointsAgree = agreed;
    }
    if (!mended) return;
  }
}

void StitchPanorama::MeasurePairMisses() {
  typicalPairMiss = worstPairMiss = 0.0;
  std::vector<double> misses;
  for (const auto& entry : matchedPairs(*this, false)) misses.push_back(medianErrorOf(*this, entry.second));
  if (misses.empty()) return;
  worstPairMiss = *std::max_element(misses.begin(), misses.end());
  const auto middle = misses.begin() + static_cast<std::ptrdiff_t>(misses.size() / 2);
  std::nth_element(misses.begin(), middle, misses.end());
  typicalPairMiss = *middle;
}

void StitchPanorama::TurnToStoredPixels() {
  if (getImageCount() == 0) return;
  // The circle was found on the first photo as held. The sensor puts it in one place of every
  // file that lies as the first one's does: there it is that photo's circle turned back by the
  // first photo's turn, whatever each photo's own. A file that lies the other way round was
  // turned in its pixels and shows the circle where the first photo is held with it.
  const int firstTurn = rotationByName[imageAt(0).getFilename()];
  const vigra::Size2D firstHeld = imageAt(0).getSize();
  const DoublePoint heldCentre(cropBlock[3], cropBlock[4]);
  const DoublePoint sensorCentre = centreAsStored(heldCentre, firstHeld, firstTurn);
  const vigra::Size2D sensor = sizeAsStored(firstHeld, firstTurn);
  for (unsigned int i = 0; i < getImageCount(); ++i) {
    const int turn = rotationByName[imageAt(i).getFilename()];
    const bool circular = imageAt(i).getProjection() == 2;
    if (turn == 0 && !circular) continue;
    const float roll = rollAsStored(imageAt(i).getRoll(), turn);
    const bool onItsSide = liesOnItsSide(turn);
    // A photo read on its side has a size and field of view of its own: the photos of a mixed
    // set that are not turned keep theirs.
    if (onItsSide) {
      unlinkSize(i);
      unlinkHFOV(i);
    }
    const SrcPanoImage image = imageCopy(i);
    SrcPanoImage turned = image;
    if (turn != 0) turned.setRoll(roll);
    if (onItsSide) {
      const vigra::Size2D size = image.getSize();
      turned.setSize(vigra::Size2D(size.y, size.x));
      if (size.x != 0) turned.setHFOV(hfovAcrossHeight(image));
    }
    if (circular) {
      const DoublePoint centre = sizeAsStored(image.getSize(), turn) == sensor
                                     ? sensorCentre
                                     : centreAsStored(heldCentre, image.getSize(), turn);
      turned.setCropRect(circleCrop({0, 0, 0, centre.x, centre.y, cropBlock[5]}));
      if (turn == 0 && turned.getCropRect() == image.getCropRect()) continue;
    }
    replaceImage(i, turned);
    markImageChanged(i);
  }
  cropBlock[3] = sensorCentre.x;
  cropBlock[4] = sensorCentre.y;
  finishChanges();
}

void StitchPanorama::GroupImagesByPoints() {
  const std::vector<std::vector<unsigned int>> adjacent =
      m_steps.neighbours ? m_steps.neighbours(*this) : std::vector<std::vector<unsigned int>>();
  for (unsigned int i = 0; i < getImageCount(); ++i) {
    std::vector<std::string> names{imageAt(i).getFilename()};
    if (i < adjacent.size())
      for (unsigned int k : adjacent[i])
        if (k < getImageCount()) names.push_back(imageAt(k).getFilename());
    neighbourNameLists.push_back(std::move(names));
  }
  imageGroups = m_steps.groups ? m_steps.groups(*this) : std::vector<UIntSet>();
}

bool StitchPanorama::ApplyStitchParam(const StitchParam& p) {
  if (p.positions.size() != getImageCount()) {
    ZERIV_ERROR("the stitch parameters hold " << p.positions.size() << " positions for " << getImageCount()
                                              << " images; nothing applied");
    return false;
  }
  // A set holds the document as it was stitched: rolls against the files as stored and the
  // field of view of the first photo as read. Taken back to the photos as held, the turn
  // correction of the optimised document gives them the same sizes and fields of view.
  float hfov = p.HFOV;
  if (liesOnItsSide(rotationByName[imageAt(0).getFilename()])) {
    SrcPanoImage asStored = imageCopy(0);
    const vigra::Size2D held = asStored.getSize();
    asStored.setSize(vigra::Size2D(held.y, held.x));
    asStored.setHFOV(p.HFOV);
    if (held.y != 0) hfov = static_cast<float>(hfovAcrossHeight(asStored));
  }
  for (unsigned int i = 0; i < getImageCount(); ++i) {
    SrcPanoImage image = imageCopy(i);
    if (p.IMAGETYPE == 0 || p.IMAGETYPE == 2 || p.IMAGETYPE == 3) image.setProjection(p.IMAGETYPE);
    if (p.CROPMODE == 1 || p.CROPMODE == 2) image.setCropMode(p.CROPMODE);
    // Without a crop the frame is the whole photo: a set's rectangle is the first photo's, which
    // lay otherwise when it was turned.
    if (image.getCropMode() != 0)
      image.setCropRect(vigra::Rect2D(p.CROPLEFT, p.CROPTOP, p.CROPRIGHT, p.CROPBOTTOM));
    image.setHFOV(hfov);
    const std::pair<const char*, float> lens[] = {{"a", p.Alpha},  {"b", p.Beta},   {"c", p.Gamma}, {"d", p.ShiftX},
                                                  {"e", p.ShiftY}, {"g", p.ShearX}, {"t", p.ShearY}};
    for (const auto& [name, value] : lens) image.setVar(name, value);
    const StitchPosition& position = p.positions[i];
    image.setYaw(position.yaw);
    image.setPitch(position.pitch);
    image.setRoll(static_cast<double>(position.roll) + rotationByName[image.getFilename()]);
    replaceImage(i, image);
    markImageChanged(i);
  }
  finishChanges();
  TurnToStoredPixels();
  return true;
}

bool StitchPanorama::GetStitchParam(StitchParam& p) const {
  if (getImageCount() == 0) return false;
  const NamedVariables vars = variableTableOfImage(0);
  const auto value = [&vars](const char* name) {
    return static_cast<float>(zeriv_utils::const_map_get(vars, name).getValue());
  };
  p.Alpha = value("a");
  p.Beta = value("b");
  p.Gamma = value("c");
  p.ShiftX = value("d");
  p.ShiftY = value("e");
  p.ShearX = value("g");
  p.ShearY = value("t");
  const SrcPanoImage& first = imageAt(0);
  p.HFOV = static_cast<float>(first.getHFOV());
  p.VFOV = 180.0f;
  p.CROPMODE = first.getCropMode();
  p.IMAGETYPE = first.getProjection();
  const vigra::Rect2D crop = first.getCropRect();
  p.CROPLEFT = crop.left();
  p.CROPRIGHT = crop.right();
  p.CROPTOP = crop.top();
  p.CROPBOTTOM = crop.bottom();
  for (unsigned int i = 0; i < getImageCount(); ++i) {
    const NamedVariables v = variableTableOfImage(i);
    StitchPosition position;
    position.yaw = static_cast<float>(zeriv_utils::const_map_get(v, "y").getValue());
    position.pitch = static_cast<float>(zeriv_utils::const_map_get(v, "p").getValue());
    position.roll = static_cast<float>(zeriv_utils::const_map_get(v, "r").getValue());
    p.positions.push_back(position);
  }
  return true;
}
