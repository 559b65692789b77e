/*
 * Adapts the engine's StitchPanorama to the StitchDocument interface, so that the steps work
 * without knowing the engine. One panorama member holds all state: rotations and photos go in
 * first, Optimize and the grouping work on it, and the getters then read what those runs left
 * there. Grouping also switches off the photos that are left out, so it belongs before the remap.
 * The memory estimate and the remap use the same output width and projection, which must be set
 * before either is called.
 */
#include "stitch/steps/StitchDocument.h"

#include "algorithms/stitchdoc/StitchPanorama.h"
#include "stitch/steps/BlendMemoryCheck.h"
#include "stitch/steps/LeftOutImages.h"
#include "stitch/steps/MosaicLayerWriter.h"
#include "stitch/steps/RemapRun.h"

namespace {

// The engine's stitch document behind the steps' interface.
class EngineStitchDocument : public StitchDocument {
 public:
  bool Available() const override { return true; }
  ZerivBase::Panorama* GetPanorama() override { return &m_pano; }

  // Rotations are keyed by file name, so the name must be spelt exactly as in the list given to
  // LoadImagesAndPoints. A second call for the same name replaces the angle.
  void SetImageRotation(const std::string& name, int degrees) override {
    m_pano.rotationByName[name] = degrees;
  }

  void LoadImagesAndPoints(const std::vector<std::string>& names, const CropBlock& crop,
                           int width, int height, float hfov, int imageType,
                           const ZerivBase::CPVector& points) override {
    StitchInput input;
    input.fileNames = names;
    // The values are matched by position, not by name: crop width, crop height, a fixed 0, circle
    // centre x and y, radius.
    input.cropBlock = {static_cast<double>(crop.cropWidth), static_cast<double>(crop.cropHeight),
                       0.0, crop.circleCenterX, crop.circleCenterY, crop.circleRadius};
    input.width = width;
    input.height = height;
    input.hfov = hfov;
    input.lensType = imageType;
    // Only the address of the caller's list is handed over here, so the list must stay alive while
    // the panorama reads through it.
    input.controlPoints = &points;
    m_pano.LoadImagesAndPoints(std::move(input));
  }

  void Optimize() override { m_pano.Optimize(); }
  // Photos outside the largest group lie where nothing placed them: they are not remapped, so
  // that no ghost of them lands in the panorama.
  void GroupImagesByPoints() override {
    // Grouping comes first, as the loop below reads its groups. The loop only switches photos off:
    // with a single group nothing changes, and a photo that is already inactive is not switched on
    // again.
    m_pano.GroupImagesByPoints();
    for (unsigned image : LeftOutImages(m_pano.imageGroups))
      if (image < m_pano.getImageCount()) m_pano.setImageActive(image, false);
  }
  bool ApplyStitchParam(const StitchParam& param) override { return m_pano.ApplyStitchParam(param); }
  bool GetStitchParam(StitchParam& param) const override { return m_pano.GetStitchParam(param); }

  ZerivBase::CPVector DroppedControlPoints() const override { return m_pano.droppedPoints; }
  std::size_t DroppedBeforeOptimising() const override { return m_pano.droppedBeforeOptimising; }
  bool PointsAgree() const override { return m_pano.pointsAgree; }
  std::vector<unsigned> OpenLoop() const override { return m_pano.openLoop; }
  double OpenLoopDegrees() const override { return m_pano.openLoopDegrees; }
  std::vector<HeldApart> HeldApartPhotos() const override { return m_pano.heldApart; }
  double TypicalPairMiss() const override { return m_pano.typicalPairMiss; }
  double WorstPairMiss() const override { return m_pano.worstPairMiss; }

  unsigned ImageCount() const override { return m_pano.getImageCount(); }
  ZerivBase::CPVector GetControlPoints() const override { return m_pano.allControlPoints(); }
  std::vector<std::set<unsigned>> GetImageGroups() const override { return m_pano.imageGroups; }
  std::vector<std::vector<std::string>> GetNeighbourNameLists() const override {
    return m_pano.neighbourNameLists;
  }

  std::string BlendMemoryShortfall(const std::string& output) const override {
    vigra::Size2D canvas;
    const kjblend::BlendMemory need = EstimateRemapBlend(m_pano, outputWidth, projection, canvas, output);
    // The leading :: picks the free function; without it the name would mean this method, which
    // takes other arguments.
    return ::BlendMemoryShortfall(need, platform::currentMemoryRoom(), canvas);
  }

  int RemapImages(virProgress* progress, std::string& error) override {
    return RunRemap(m_pano, outputWidth, projection, tempPrefix, progress, MosaicLayerWriter(),
                    error);
  }

 private:
  StitchPanorama m_pano;
};

}  // namespace

std::unique_ptr<StitchDocument> createStitchDocument() {
  return std::make_unique<EngineStitchDocument>();
}
