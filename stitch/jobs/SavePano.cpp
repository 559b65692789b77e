#include "stitch/jobs/SavePano.h"

#include "panodata/Panorama.h"
#include "photos/PanoramaMetadata.h"
#include "stitch/jobs/StitchProgress.h"
#include "stitch/jobs/StitchResult.h"
#include "stitch/steps/LeftOutImages.h"
#include "zeriv_utils/virProgress.h"

#include <wx/log.h>

#include <utility>

namespace {

// The active photos of the document and where each lies, in the document's order.
PanoramaMetadata MetadataOfPhotos(StitchDocument& document) {
  std::vector<PlacedPhoto> photos;
  const std::set<unsigned> leftOut = LeftOutImages(document.GetImageGroups());
  if (ZerivBase::Panorama* pano = document.GetPanorama()) {
    for (unsigned i : pano->getActiveImageSet()) {
      if (leftOut.count(i)) continue;
      const ZerivBase::SrcPanoImage image = pano->imageCopy(i);
      photos.push_back({image.getFilename(), image.getYaw()});
    }
  }
  return CollectPhotoMetadata(photos);
}

SpherePlacement PlacementOfBox(const KjblendBox& box) {
  SpherePlacement p;
  p.fullWidth = box.canvasWidth, p.fullHeight = box.canvasHeight;
  p.left = box.left, p.top = box.top, p.width = box.width, p.height = box.height;
  return p;
}

}  // namespace

SavePano::SavePano(boost::shared_ptr<LmqData> project, StitchDocument* preview,
                   const wxString& outputPath, int panoType, int width, int height, int quality,
                   int formatIndex)
    : PreViewPano(std::move(project)),
      m_savePath(outputPath),
      m_panoType(panoType),
      m_width(width),
      m_height(height),
      m_quality(quality),
      m_formatIndex(formatIndex),
      m_preview(preview) {}

SavePano::~SavePano() = default;

int SavePano::MatchFeatures(virProgress*) { return stitch_result::kOk; }

// The preview document must hold the stitched photos; whether the project's points were
// copied into this job depends on the auto-match flag, which a parameter stitch leaves set.
int SavePano::Optimize(virProgress*) {
  if (m_preview && m_preview->Available() && m_preview->ImageCount() > 0)
    return stitch_result::kOk;
  wxLogMessage("Match point is 0");
  m_failureReason = "there is no stitched panorama to save";
  return stitch_result::kStepFailed;
}

int SavePano::ReProject(virProgress* progress) {
  if (progress) progress->Update(stitch_progress::kGrouped, -1);
  return RemapAt(m_preview, m_width, progress, m_savePath.utf8_string());
}

// The file is written at the quality the save asks for; the layers, made for this save alone
// (a later save remaps anew), go as soon as the blender has read them.
int SavePano::Blend(virProgress* progress) {
  KjblendBox box{};
  const std::string path = m_savePath.utf8_string();
  const int rc = BlendInto(m_preview, path, stitch_progress::kBlendEndSave, 1000, progress, m_quality,
                           true, CropToPhotos(), &box);
  if (rc != stitch_result::kOk) return rc;
  // The picture is saved whatever becomes of its metadata; a failure is logged and kept.
  PanoramaMetadata metadata = MetadataOfPhotos(*m_preview);
  metadata.sphere = m_panoType != 2;  // a cube's sphere is converted later and keeps the rest
  metadata.placement = m_placement = PlacementOfBox(box);
  if (metadata.placement.fullWidth > 0 && !WritePanoramaMetadata(path, metadata, m_metadataProblem))
    wxLogMessage("%s", wxString::FromUTF8(m_metadataProblem.c_str()));
  PostDone(1, m_panoType, m_preview);
  return stitch_result::kOk;
}
