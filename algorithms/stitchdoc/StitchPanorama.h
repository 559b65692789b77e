// The stitch jobs' document: a panorama document with the settings of one stitch run, and
// the operations that fill it from the project's photos and points, optimise it, group its
// images and read or apply a saved stitch-parameter set.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/stitchdoc/HeldApart.h"
#include "algorithms/stitchdoc/StitchOptimizerSteps.h"
#include "panodata/Panorama.h"
#include "zeriv_utils/StitchParam.h"

// The photos of one stitch as the stitch job hands them over.
struct StitchInput {
  std::vector<std::string> fileNames;  // one per photo, in image order
  std::array<double, 6> cropBlock{};   // the last three: circle centre x, y and radius (pixels)
  int width = 0;
  int height = 0;
  float hfov = 0.f;
  int lensType = 0;  // 0 normal, 2 circular fisheye, 3 full-frame fisheye, 5 drum fisheye
  const ZerivBase::CPVector* controlPoints = nullptr;
};

class StitchPanorama : public ZerivBase::Panorama {
 public:
  StitchPanorama() : m_steps(ZerivBase::defaultStitchOptimizerSteps()) {}
  explicit StitchPanorama(ZerivBase::StitchOptimizerSteps steps) : m_steps(std::move(steps)) {}

  // One image per photo, all in one lens, with the lens type's projection and crop; the
  // control points replace the document's.
  void LoadImagesAndPoints(StitchInput input);
  // Output size, optimisation, straightening, centring, error statistics, and the roll of
  // photos that were turned before stitching. Points the optimised panorama contradicts are
  // dropped and the optimisation run again from the start, until every point agrees.
  void Optimize();
  // Appends one neighbour-name list per image and replaces the image groups.
  void GroupImagesByPoints();
  // Applies a saved set to every image, photos turned before stitching as Optimize leaves
  // them; false, and nothing changed, when the set does not hold one position per image.
  bool ApplyStitchParam(const StitchParam& param);
  // Appends one position per image; false, and nothing filled, for a document without images.
  bool GetStitchParam(StitchParam& param) const;

  std::array<double, 6> cropBlock{};
  std::map<std::string, int> rotationByName;  // degrees the photo was turned; 0 or absent: not
  double cpErrorMin = 0.0;
  double cpErrorMax = 0.0;
  double cpErrorMean = 0.0;
  double cpErrorVariance = 0.0;
  // The points the last Optimize dropped: first the droppedBeforeOptimising of pairs that broke
  // the loops of the pair graph (their errors how far off their pair was), then those the
  // aligned panorama contradicted (their errors from that alignment). Whether the points left
  // agree with the panorama (not when no group of two photos could be made to agree), and how
  // often it ran again.
  ZerivBase::CPVector droppedPoints;
  std::size_t droppedBeforeOptimising = 0;
  bool pointsAgree = true;
  int reRuns = 0;
  // A loop of pairs that stays open before the optimiser with no pair to blame: its photos in
  // order and how far, in degrees. Kept only where the points after the optimiser do not agree
  // either; the points then do not agree. heldApart: what the points after the optimiser
  // blamed for it, and took out.
  std::vector<unsigned int> openLoop;
  double openLoopDegrees = 0.0;
  std::vector<HeldApart> heldApart;
  // Photo pixels by which the points left miss: the median over pairs of each pair's median,
  // and the largest pair median.
  double typicalPairMiss = 0.0;
  double worstPairMiss = 0.0;
  std::vector<std::vector<std::string>> neighbourNameLists;
  std::vector<ZerivBase::UIntSet> imageGroups;

 private:
  // The remap reads the files as stored: photos turned before stitching get their roll, and
  // those lying on their side their size and field of view, against the stored pixels.
  void TurnToStoredPixels();
  // Drops the points of pairs that the other pairs contradict, before any optimisation.
  void DropPairsBreakingLoops();
  // Drops contradicted points and optimises again from the given variables.
  void DropContradictedPoints(const ZerivBase::NamedVariablesVector& start);
  // Where the points still disagree: the worst pair goes and the optimisation runs again,
  // until the photos that stay joined agree.
  void KeepLargestAgreeingGroup(const ZerivBase::NamedVariablesVector& start);
  // Deletes the given points (any order), keeping them in droppedPoints with their errors.
  void DropPoints(std::vector<unsigned int> numbers);
  void MeasurePairMisses();
  // A loop left open before the optimiser is judged by the points after it: made where every
  // pair left agrees within a few pixels; where one pair, or one photo, holds the others apart,
  // it goes and the rest are made; else the loop stays, and the points do not agree.
  void JudgeOpenLoop(const ZerivBase::NamedVariablesVector& start);
  // Whether the points agree within a few pixels, at a lens that does not bend the pairs' own
  // points worse than the lens given.
  bool LoopMade(const ZerivBase::NamedVariablesVector& start);
  // Optimises again from start without the given points, dropping what that contradicts;
  // true when every pair left then agrees within a few pixels.
  bool OptimizeWithout(const std::vector<unsigned int>& numbers, const ZerivBase::NamedVariablesVector& start);

  ZerivBase::StitchOptimizerSteps m_steps;
};
