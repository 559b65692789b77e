// A stitch job's panorama document as the job steps see it: filled from the project, optimised
// or given a saved parameter set, then remapped into one layer file per image. The engine's
// stitch document sits behind it; tests put a recording document in its place.
#pragma once

#include "algorithms/stitchdoc/HeldApart.h"
#include "photos/CropBlock.h"
#include "panodata/ControlPoint.h"

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <vector>

class virProgress;
struct StitchParam;

namespace ZerivBase {
class Panorama;
}

class StitchDocument {
 public:
  virtual ~StitchDocument() = default;

  // False when this build has no engine document: every step that needs one refuses.
  virtual bool Available() const = 0;
  // The engine document, for saving parameters and reading orientations; null when unavailable.
  virtual ZerivBase::Panorama* GetPanorama() = 0;

  virtual void SetImageRotation(const std::string& name, int degrees) = 0;
  virtual void LoadImagesAndPoints(const std::vector<std::string>& names, const CropBlock& crop,
                                   int width, int height, float hfov, int imageType,
                                   const ZerivBase::CPVector& points) = 0;
  virtual void Optimize() = 0;
  // Groups the images by their points; those outside the largest group are not remapped.
  virtual void GroupImagesByPoints() = 0;
  // False when the set does not fit the document; the document is then unchanged.
  virtual bool ApplyStitchParam(const StitchParam& param) = 0;
  // Appends the document's lens values and one position per image; false without images.
  virtual bool GetStitchParam(StitchParam& param) const = 0;

  // The points Optimize dropped because the optimised panorama contradicted them, and whether
  // the points left agree with it.
  // The first DroppedBeforeOptimising of them went before the optimiser: their pairs broke
  // the loops of the pair graph.
  virtual ZerivBase::CPVector DroppedControlPoints() const { return {}; }
  virtual std::size_t DroppedBeforeOptimising() const { return 0; }
  virtual bool PointsAgree() const { return true; }
  // A loop of pairs left open that no pair can be blamed for, before the optimiser or after it:
  // its photos in order, and by how many degrees. Empty when the loops close.
  virtual std::vector<unsigned> OpenLoop() const { return {}; }
  virtual double OpenLoopDegrees() const { return 0.0; }
  // What held such a loop open once the optimiser had run, and was taken out: photos left out
  // and pairs whose points went.
  virtual std::vector<HeldApart> HeldApartPhotos() const { return {}; }
  // Photo pixels by which the points left miss: the typical pair and the worst pair.
  virtual double TypicalPairMiss() const { return 0.0; }
  virtual double WorstPairMiss() const { return 0.0; }

  virtual unsigned ImageCount() const = 0;
  virtual ZerivBase::CPVector GetControlPoints() const = 0;
  virtual std::vector<std::set<unsigned>> GetImageGroups() const = 0;
  virtual std::vector<std::vector<std::string>> GetNeighbourNameLists() const = 0;

  // Empty when the blend of a remap at outputWidth into output would fit the memory there is;
  // else why not, for the user. Asked before RemapImages; a document without an engine cannot
  // tell.
  virtual std::string BlendMemoryShortfall(const std::string& output) const {
    (void)output;
    return {};
  }

  // Writes tempPrefix + "%04d.tif" for every active image at outputWidth pixels in the given
  // projection. 0, or a stitch_result code with the reason in error.
  virtual int RemapImages(virProgress* progress, std::string& error) = 0;

  int outputWidth = 200;
  int projection = 2;  // equirectangular
  std::string tempPrefix = "pano";
};

// The engine's document, or one that is not Available() when the engine lacks it.
std::unique_ptr<StitchDocument> createStitchDocument();
