// "Save Panoramic Image": reprojects the current preview's document at the chosen width and
// blends it into the user's file; no matching and no optimisation.
#pragma once

#include "photos/PanoramaMetadata.h"
#include "stitch/jobs/PreViewPano.h"

#include <string>

class SavePano : public PreViewPano {
 public:
  // preview: the document of the preview job being saved; it must outlive this job.
  SavePano(boost::shared_ptr<LmqData> project, StitchDocument* preview, const wxString& outputPath,
           int panoType, int width, int height = 0, int quality = 0, int formatIndex = 0);
  ~SavePano() override;

  // The preview's document is saved, with the lens its run was started on.
  int CheckInput() override { return stitch_result::kOk; }
  int MatchFeatures(virProgress* progress) override;
  int Optimize(virProgress* progress) override;
  int ReProject(virProgress* progress) override;
  int Blend(virProgress* progress) override;

  int GetPanoType() const { return m_panoType; }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  int GetQuality() const { return m_quality; }
  int GetFormatIndex() const { return m_formatIndex; }
  // A sphere cut to the box its photos fill (its tags tell where it lies on the whole sphere);
  // off keeps the whole sphere. A cube is always cut from the whole sphere.
  void SetCropToPhotos(bool on) { m_cropToPhotos = on; }
  bool CropToPhotos() const { return m_cropToPhotos && m_panoType != 2; }
  // Why the saved file carries no metadata, empty when it does (the picture is saved either way).
  const std::string& MetadataProblem() const { return m_metadataProblem; }
  // Where the saved file lies on its sphere, once saved; all 0 when the blender did not tell.
  const SpherePlacement& SavedPlacement() const { return m_placement; }

 private:
  wxString m_savePath;
  int m_panoType;
  int m_width;
  int m_height;
  int m_quality;
  int m_formatIndex;
  bool m_cropToPhotos = false;
  std::string m_metadataProblem;
  SpherePlacement m_placement;
  StitchDocument* m_preview;  // not owned
};
