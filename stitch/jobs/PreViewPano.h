// "Create Panorama": every step, ending in a 2000-pixel-wide preview "lmq_tmp_pano.tiff" in the
// run's temp folder.
#pragma once

#include "kjblend/kjblendmain.h"
#include "panodata/ControlPoint.h"
#include "stitch/jobs/Pano.h"
#include "stitch/steps/DetectionAhead.h"
#include "stitch/steps/StitchDocument.h"

#include <memory>
#include <string>

class PreViewPano : public Pano {
 public:
  static constexpr int kPreviewWidth = 2000;

  explicit PreViewPano(boost::shared_ptr<LmqData> project,
                       std::unique_ptr<StitchDocument> document = createStitchDocument());
  ~PreViewPano() override;

  StitchDocument* GetPanorama() override { return m_document.get(); }
  bool IsSingleGroup() const override;
  std::vector<std::set<unsigned>> GetImageGroups() const override;

  // The project's lens: a field of view its lens kind cannot hold stops the job.
  int CheckInput() override;
  int DetectFeatures(OriginalImage* image, virProgress* progress, int percent) override;
  int MatchFeatures(virProgress* progress) override;
  int Optimize(virProgress* progress) override;
  int ReProject(virProgress* progress) override;
  int Blend(virProgress* progress) override;

  const ZerivBase::CPVector& GetControlPoints() const { return m_controlPoints; }
  // Whether exposure, white balance and vignetting are evened out once the photos are placed;
  // off leaves every photo as the camera took it.
  void SetEvenBrightness(bool on) { m_evenBrightness = on; }
  bool EvenBrightness() const { return m_evenBrightness; }
  // Whether the camera's own marks (a stamp, dust, a tripod) are left out once the photos are
  // placed; off keeps every pixel of every photo.
  void SetLeaveOutMarks(bool on) { m_leaveOutMarks = on; }
  bool LeavesOutMarks() const { return m_leaveOutMarks; }
  // Whether what moved between the photos (a person, a cloud) is taken from one photo at every
  // scale; off cross-fades the low frequencies over every overlap, as the blend used to.
  void SetMovedFromOnePhoto(bool on) { m_movedFromOnePhoto = on; }
  bool MovedFromOnePhoto() const { return m_movedFromOnePhoto; }
  // The preview file the blend step writes.
  std::string PreviewFile() const;

 protected:
  // The layers of the document last remapped.
  void RemoveTemporaries() override;
  // The project's photos are examined side by side while the loop stores them in order.
  void BeginDetection() override;
  void EndDetection() override;
  // The steps once the photos are placed: brightness, then the camera's marks, as switched.
  void AfterPlacing();
  // Remaps document at width into its layer files, once the blend into output would fit.
  int RemapAt(StitchDocument* document, int width, virProgress* progress, const std::string& output);
  // Blends document's layers into output; see BlendRequest for the quality and the removal.
  // cropToCover and written as in BlendRequest.
  int BlendInto(const StitchDocument* document, const std::string& output, int endPercent,
                int memory, virProgress* progress, int jpegQuality = 0,
                bool removeLayersWhenRead = false, bool cropToCover = false,
                KjblendBox* written = nullptr);
  // Posts the finished event: done kind 0 (preview) or 1 with the saved panorama's type. Its
  // text names the photos of document that are left out of the panorama, if any.
  void PostDone(int doneKind, int panoType, const StitchDocument* document);

  ZerivBase::CPVector m_controlPoints;
  std::unique_ptr<StitchDocument> m_document;
  std::string m_tempDir;  // empty when the run has no temp folder
  const StitchDocument* m_remapped = nullptr;
  DetectionAhead m_ahead;
  bool m_evenBrightness = true;
  bool m_leaveOutMarks = true;
  bool m_movedFromOnePhoto = true;
};
