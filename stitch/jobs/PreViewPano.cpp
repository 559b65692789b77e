/*
 * Takes a project's photos to a blended preview, with one stitch document carried through the
 * steps. Control points pass from MatchFeatures to Optimize in m_controlPoints; the placed
 * document is remapped into layer files under its tempPrefix, which Blend then reads, so the steps
 * depend on their order. RemapAt and BlendInto take the document as an argument, so a derived job
 * can run them on another one. A step that fails leaves its reason in m_failureReason.
 */
#include "stitch/jobs/PreViewPano.h"

#include "shell/AppPaths.h"
#include "shell/events/qvStitchEvent.h"
#include "photos/OriginalImage.h"
#include "stitch/ChangedPhotos.h"
#include "stitch/LmqData.h"
#include "stitch/jobs/StitchProgress.h"
#include "stitch/jobs/StitchResult.h"
#include "stitch/lens/StitchableFieldOfView.h"
#include "stitch/steps/Blend.h"
#include "stitch/steps/CameraMarksStep.h"
#include "stitch/steps/DetectFeatures.h"
#include "stitch/steps/EvenBrightnessStep.h"
#include "stitch/steps/LeftOutImages.h"
#include "stitch/steps/MatchFeatures.h"
#include "stitch/steps/OptimizeStep.h"
#include "zeriv_utils/diagnostics.h"
#include "zeriv_utils/virProgress.h"

#include <wx/event.h>
#include <wx/log.h>

#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>
#include <utility>

PreViewPano::PreViewPano(boost::shared_ptr<LmqData> project,
                         std::unique_ptr<StitchDocument> document)
    : Pano(std::move(project)), m_document(std::move(document)) {
  if (!m_document) m_document = createStitchDocument();
  // Stored points are taken over only with automatic matching off; otherwise the list starts
  // empty.
  if (m_project && !m_project->autoMatch) m_controlPoints = m_project->GetControlPoints();
  try {
    m_tempDir = AppPaths::TempDir().string();
    m_document->tempPrefix = (AppPaths::TempDir() / "pano").string();
  } catch (const std::exception& e) {
    // Construction still succeeds: m_tempDir stays empty when the folder cannot be had, and
    // RemapAt later ends the job with kUnavailable.
    ZERIV_ERROR("no temporary folder for the stitch: " << e.what());
  }
}

PreViewPano::~PreViewPano() = default;

// No group at all also counts as a single one.
bool PreViewPano::IsSingleGroup() const { return m_document->GetImageGroups().size() < 2; }

std::vector<std::set<unsigned>> PreViewPano::GetImageGroups() const {
  return m_document->GetImageGroups();
}

std::string PreViewPano::PreviewFile() const {
  if (m_tempDir.empty()) return {};
  return (std::filesystem::path(m_tempDir) / "lmq_tmp_pano.tiff").string();
}

int PreViewPano::CheckInput() {
  // A missing project or photo is not refused here; without a project MatchFeatures and Optimize
  // return kStepFailed.
  const OriginalImage* first = m_project ? m_project->GetFirstImage() : nullptr;
  if (!first) return stitch_result::kOk;
  // Every photo carries the project's lens; the stitch document takes the first one's.
  m_failureReason = hfovStitchProblem(first->getHFOV(), first->getImageType());
  return m_failureReason.empty() ? stitch_result::kOk : stitch_result::kRefused;
}

int PreViewPano::DetectFeatures(OriginalImage* image, virProgress* progress, int percent) {
  if (!image) return stitch_result::kOk;
  // A result worked out ahead is moved out and stored here; when there is none for this photo, it
  // is examined on the spot below.
  if (std::unique_ptr<PhotoDetection> found = m_ahead.Take(image)) {
    // A cancel drops the finished result instead of storing it.
    if (progress && progress->IsCancelled()) return stitch_result::kCancelled;
    return StorePhotoDetection(*image, std::move(*found), percent, progress, m_detection,
                               m_failureReason);
  }
  return DetectImageFeatures(*image, percent, progress, m_detection, m_failureReason);
}

void PreViewPano::BeginDetection() {
  if (!m_project) return;
  std::vector<OriginalImage*> photos;
  for (const auto& entry : m_project->Images())
    if (entry.second) photos.push_back(entry.second);
  // The list holds bare pointers to the project's photos, so these must stay alive until
  // EndDetection stops the work.
  m_ahead.Start(std::move(photos));
}

void PreViewPano::EndDetection() { m_ahead.Stop(); }

int PreViewPano::MatchFeatures(virProgress* progress) {
  if (!m_project) return stitch_result::kStepFailed;
  return MatchProjectFeatures(*m_project, m_detection, progress, m_controlPoints, m_failureReason);
}

int PreViewPano::Optimize(virProgress* progress) {
  if (!m_project) return stitch_result::kStepFailed;
  const int rc = OptimizeProject(*m_project, *m_document, m_controlPoints, progress, m_failureReason);
  // With no points to work on, the failure is put down to matching: the event then carries step 2
  // instead of 3.
  if (rc != stitch_result::kOk && m_controlPoints.empty()) m_failedStep = stitch_step::kMatching;
  if (rc == stitch_result::kOk) AfterPlacing();
  return rc;
}

void PreViewPano::AfterPlacing() {
  // This needs placed photos, so it runs only after a successful Optimize. Without a project the
  // brightness is left alone, but the marks are still handled.
  if (m_evenBrightness && m_project) EvenOutBrightness(*m_project, *m_document);
  if (m_leaveOutMarks) LeaveOutCameraMarks(*m_document);
}

int PreViewPano::RemapAt(StitchDocument* document, int width, virProgress* progress, const std::string& output) {
  if (!document) {
    m_failureReason = "there is no stitched panorama to reproject";
    return stitch_result::kStepFailed;
  }
  if (m_tempDir.empty()) {
    m_failureReason = "the run has no temporary folder for the layers";
    return stitch_result::kUnavailable;
  }
  // The remap reads the photos' files: one changed since detection would be placed by the
  // features of what it held before, or fail in the codec's words.
  if (m_project) m_failureReason = FirstChangedPhotoReason(*m_project);
  if (!m_failureReason.empty()) return stitch_result::kPhotoChanged;
  // The width is set first because the memory check and the remap are both called on the document
  // without being given one.
  document->outputWidth = width;
  // A blend that cannot fit is refused before a minute of remapping, not in the middle of it.
  m_failureReason = document->BlendMemoryShortfall(output);
  if (!m_failureReason.empty()) {
    ZERIV_ERROR(m_failureReason);
    return stitch_result::kNoMemory;
  }
  // Noted before the remap starts, so that RemoveTemporaries also finds the layers of a remap that
  // failed or was cancelled halfway.
  m_remapped = document;
  const int rc = document->RemapImages(progress, m_failureReason);
  // The photos are checked a second time because a file can change while the remap is reading it.
  // Such a change overrides even a successful result.
  const std::string changed = m_project ? FirstChangedPhotoReason(*m_project) : std::string();
  if (changed.empty()) return rc;
  m_failureReason = changed;
  // A cancel keeps its own code, so it is not reported as a changed photo.
  return rc == stitch_result::kCancelled ? rc : stitch_result::kPhotoChanged;
}

void PreViewPano::RemoveTemporaries() {
  // A run that ended before its remap has no layers to remove.
  if (!m_remapped || !m_project || m_remapped->tempPrefix.empty()) return;
  std::vector<std::string> names;
  LayerNames(m_remapped->tempPrefix, static_cast<unsigned>(m_project->ImageCount()), names);
  // Names are made for the project's full photo count, so some files may not exist; the error code
  // keeps remove from throwing over them.
  std::error_code ignored;
  for (const auto& name : names) std::filesystem::remove(name, ignored);
}

int PreViewPano::ReProject(virProgress* progress) {
  wxLogMessage("ReProject begin");
  // RemapAt uses the file name only to check that the blend would fit; Blend writes that same file
  // later.
  const int rc = RemapAt(m_document.get(), kPreviewWidth, progress, PreviewFile());
  wxLogMessage("ReProject end");
  return rc;
}

int PreViewPano::BlendInto(const StitchDocument* document, const std::string& output,
                           int endPercent, int memory, virProgress* progress, int jpegQuality,
                           bool removeLayersWhenRead, bool cropToCover, KjblendBox* written) {
  BlendRequest request;
  request.output = output;
  request.layerPrefix = document ? document->tempPrefix : std::string();
  // The count includes photos left out of the panorama; leftOut names those to skip.
  request.layerCount = m_project ? static_cast<unsigned>(m_project->ImageCount()) : 0;
  // Photos left out have no layer of this run; one an earlier run left must not be blended.
  if (document) request.leftOut = LeftOutImages(document->GetImageGroups());
  request.endPercent = endPercent;
  request.memory = memory;
  request.jpegQuality = jpegQuality;
  request.removeLayersWhenRead = removeLayersWhenRead;
  request.cropToCover = cropToCover;
  // The switch is inverted here: with m_movedFromOnePhoto at its default of true, the cross-fade
  // over all low frequencies is off.
  request.crossFadeAllLowFrequencies = !m_movedFromOnePhoto;
  request.written = written;
  return BlendLayers(request, progress, m_failureReason);
}

void PreViewPano::PostDone(int doneKind, int panoType, const StitchDocument* document) {
  if (!m_sink) return;
  qvStitchEvent event(qvEVT_STITCH, 0);
  event.SetDoneKind(doneKind);
  event.SetPanoType(panoType);
  if (document && m_project)
    event.SetText(wxString::FromUTF8(StitchNotice(*m_project, *document)));
  // The queue takes ownership of the event and handles it later, so it gets a heap copy of this
  // local one.
  wxQueueEvent(m_sink, event.Clone());
}

int PreViewPano::Blend(virProgress* progress) {
  const int rc = BlendInto(m_document.get(), PreviewFile(), stitch_progress::kBlendEndPreview, 500,
                           progress);
  if (rc != stitch_result::kOk) return rc;
  // A cancel that came while the last rows were blended still shows nothing.
  if (progress && !progress->Update(stitch_progress::kBlendEndPreview, -1))
    return stitch_result::kCancelled;
  // Posted last, so the preview is announced only once its file is written and no cancel is
  // pending.
  PostDone(0, 0, m_document.get());
  return stitch_result::kOk;
}
