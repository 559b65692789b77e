// The main frame's commands that bring images into the project (Load Images, Import Panoramic
// Image, the thumbnail buttons), the queueing of the loading work, the lens detection after a
// load, and the frame's handling of the workers' reports.
#include <wx/arrstr.h>
#include <wx/aui/auibook.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "shell/AppPaths.h"
#include "shell/CLoadImageThread.h"
#include "app/FindLenTypeTask.h"
#include "photos/ImageCache.h"
#include "photos/ImageFile.h"
#include "app/LoadImageTask.h"
#include "app/StitchFailureMessage.h"
#include "photos/OriginalImage.h"
#include "photos/PanoImage.h"
#include "shell/ProgressThrdExt.h"
#include "shell/UiNotifier.h"
#include "shell/events/CircleChangeEvent.h"
#include "shell/events/qvCommonEvent.h"
#include "shell/events/wxCPOperateEvent.h"
#include "shell/events/wxThumbOperateEvent.h"
#include "app/CVelmoraFrame.h"
#include "shell/FileNameText.h"
#include "app/DialogStartFolder.h"
#include "app/FrameIds.h"
#include "stitch/LmqData.h"
#include "stitch/jobs/SavePano.h"
#include "stitch/jobs/StitchResult.h"
#include "stitch/lens/LensTypeDetector.h"
#include "stitch/lens/ProjectLens.h"
#include "ui/AllImagesFilter.h"
#include "ui/BothCaseWildcard.h"
#include "ui/CPEditorPanel.h"
#include "ui/LensSettingPnl.h"
#include "ui/PanoProgressDialog.h"
#include "ui/PreviewPanoPnl.h"
#include "ui/ShellHooks.h"
#include "ui/StitchImagePanel.h"
#include "ui/ThumbnailView.h"
#include "ui/raw/RawImportJob.h"
#include "app/ImportPanoTask.h"

namespace {

// The photo dialogs list "All images" first, then the settings' filters, so the camera RAW
// filter, the settings' last, is the dialogs' seventh. The stored filter index counts the
// dialogs' list. RAW files are not in "All images": they are converted before loading.
constexpr int kRawFilterIndex = 6;
const char* const kRawOnlyWildcard =
    "Camera Raw(*.NEF;*.CRW;*.CR2;*.dng)|*.NEF;*.CRW;*.CR2;*.dng";

wxString PhotoWildcard(const OpenConf& conf) {
  return ui::BothCaseWildcard(
      ui::WithAllImagesFilter(conf.ImgsWildcard, _("All images"), kRawFilterIndex - 1));
}

// A stored index that names no filter of the list (an edited or older settings file) opens
// the dialog on "All images".
int FilterIndexIn(const wxString& wildcard, int index) {
  const int filters = static_cast<int>((wxSplit(wildcard, '|', '\0').size() + 1) / 2);
  return index >= 0 && index < filters ? index : 0;
}

wxString FolderOf(const wxString& path) { return wxFileName(path).GetPath(); }

wxArrayString ConvertRawFiles(wxWindow* parent, const wxArrayString& rawPaths) {
  RawImportJob job(RawImportJob::DefaultConverterPath());
  wxArrayString result;
  job.Run(result, parent, rawPaths, RawImportJob::DefaultOutputFolder());
  return result;
}

bool IsRawFile(const wxString& path) {
  const wxString ext = wxFileName(path).GetExt().Lower();
  return ext == "nef" || ext == "crw" || ext == "cr2" || ext == "dng";
}

// The files named, a folder standing for the photos in it (by name order, its sub-folders
// left alone). Names that are no folder stay, so that a missing photo is reported as such.
wxArrayString PhotosNamedBy(const wxArrayString& paths) {
  wxArrayString result;
  for (const wxString& path : paths) {
    std::error_code ec;
    const std::filesystem::path folder(path.utf8_string());
    if (!std::filesystem::is_directory(folder, ec)) {
      result.Add(path);
      continue;
    }
    std::vector<std::string> inFolder;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
      if (entry.is_regular_file(ec)) inFolder.push_back(entry.path().string());
    std::sort(inFolder.begin(), inFolder.end());
    for (const std::string& file : inFolder) {
      const wxString name = FileNameToText(file);
      if (IsRawFile(name) || imageFileLooksReadable(name)) result.Add(name);
    }
  }
  return result;
}

}  // namespace

void CVelmoraFrame::OnLoadImages(wxCommandEvent&) {
  // A running job still uses the project and the jobs a new project would free.
  if (RefuseWhileJobRuns()) return;
  OpenConf& conf = m_config.m_openConf;
  const wxString wildcard = PhotoWildcard(conf);
  wxFileDialog dialog(this, _("Open Images"), DialogStartFolder(conf.ImgsDir), wxEmptyString,
                      wildcard, wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE | wxFD_PREVIEW,
                      wxDefaultPosition, wxDefaultSize, "filedlg");
  dialog.SetFilterIndex(FilterIndexIn(wildcard, conf.ImgsFilterIndex));
  dialog.Centre();
  const ui::FileDialogAnswer answer = ui::ShowFileDialog(dialog);
  if (answer.id != wxID_OK || answer.paths.empty()) return;

  const bool raw = dialog.GetFilterIndex() == kRawFilterIndex;
  if (!LoadPhotos(raw ? wxArrayString() : answer.paths, raw ? answer.paths : wxArrayString()))
    return;
  conf.ImgsFilterIndex = dialog.GetFilterIndex();
}

void CVelmoraFrame::OpenPhotos(const wxArrayString& paths) {
  if (RefuseWhileJobRuns()) return;
  wxArrayString photos;
  wxArrayString rawPhotos;
  for (const wxString& path : PhotosNamedBy(paths))
    (IsRawFile(path) ? rawPhotos : photos).Add(path);
  if (photos.empty() && rawPhotos.empty()) {
    wxString text = _("None of these holds a photo to open:");
    for (const wxString& path : paths) text += "\n" + path;
    UiNotifier::Show(text.ToStdString(wxConvUTF8));
    return;
  }
  LoadPhotos(photos, rawPhotos);
}

bool CVelmoraFrame::LoadPhotos(const wxArrayString& photos, const wxArrayString& rawPhotos) {
  OpenConf& conf = m_config.m_openConf;
  // A new load replaces the project: when not one chosen file is a picture, the images
  // already loaded stay. A header that claims what its file cannot hold is refused before
  // decoding, so such files count as none.
  const auto mayLoad = [](const wxString& path) {
    return imageFileLooksReadable(path) && pictureClaimProblem("the picture", path).empty();
  };
  if (rawPhotos.empty() && std::none_of(photos.begin(), photos.end(), mayLoad)) {
    wxString text = _("None of the chosen files could be read as an image; the images already "
                      "loaded are kept:");
    for (const wxString& path : photos) {
      const std::string why = imageFileLooksReadable(path) ? pictureClaimProblem("the picture", path) : "";
      text += "\n" + (why.empty() ? path : wxString::FromUTF8(why));
    }
    UiNotifier::Show(text.ToStdString(wxConvUTF8));
    return false;
  }
  // The new set has no panorama yet: nothing to save and nothing to publish.
  EnableCommand(ID_SAVE_PANO, false);
  EnableCommand(ID_PUBLISH, false);
  conf.ImgsDir = FolderOf(photos.empty() ? rawPhotos[0] : photos[0]);
  ClearWorkspace();
  wxArrayString paths = photos;
  // The converted TIFF files replace the RAW files.
  if (!rawPhotos.empty())
    for (const wxString& converted : ConvertRawFiles(this, rawPhotos)) paths.Add(converted);
  EnablePanels(true, true, false);
  std::sort(paths.begin(), paths.end(), [](const wxString& a, const wxString& b) { return a.compare(b) < 0; });

  m_pStitchImagePanel->ClearImages();
  m_pCPEditorPanel->Clear();
  m_pPreviewPanel->ClearPanorama();
  if (g_lmqData) {
    g_lmqData->Clear();
    g_lmqData.reset();
  }
  delete m_pSavePano;
  m_pSavePano = nullptr;
  ImageCache::getInstance()->clear();
  ShowReadyStatus();
  g_lmqData.reset(new LmqData());
  m_unloadedFiles.Clear();
  StartLoadingImages(paths, true);
  g_lmqData->autoMatch = true;
  EnableCommand(ID_STITCH_WITH_PARAMS, true);
  return true;
}

void CVelmoraFrame::OnImportPano(wxCommandEvent&) {
  // A running job still uses the project and the jobs a new project would free.
  if (RefuseWhileJobRuns()) return;
  OpenConf& conf = m_config.m_openConf;
  wxFileDialog dialog(this, _("Open Pano Image"), DialogStartFolder(conf.PanosDir), wxEmptyString,
                      ui::BothCaseWildcard(conf.PanosWildcard),
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_PREVIEW, wxDefaultPosition,
                      wxDefaultSize, "filedlg");
  dialog.SetFilterIndex(conf.PanosFilterIndex);
  dialog.Centre();
  const ui::FileDialogAnswer answer = ui::ShowFileDialog(dialog);
  if (answer.id != wxID_OK || answer.paths.empty()) return;
  const wxString path = answer.paths[0];
  conf.PanosFilterIndex = dialog.GetFilterIndex();
  conf.PanosDir = FolderOf(path);

  // Read on the loading worker, as finely as it is shown; the project stays as it is until
  // the picture is there, so a cancel or a refused file loses nothing.
  BeginLoading(_("Importing the panorama ..."));
  m_pLoadThread->PostTask(new ImportPanoTask(path, m_pProgressThread));
  m_pLoadThread->Resume();
}

void CVelmoraFrame::TakeImportedPano(std::unique_ptr<ImportedPano> imported) {
  m_bLoading = 0;
  CloseProgressDialog();
  if (!imported->picture.IsOk()) {
    if (imported->why.empty()) {
      SetStatusText(_("The import was cancelled."), 0);
    } else {
      wxMessageBox(wxString::FromUTF8(imported->why), _("Velmora Software"), wxOK | wxICON_EXCLAMATION, this);
    }
    return;
  }
  ClearWorkspace();
  m_pStitchImagePanel->ClearImages();
  m_pCPEditorPanel->Clear();
  m_pPreviewPanel->ClearPanorama();
  if (g_lmqData) {
    g_lmqData->Clear();
    g_lmqData.reset();
  }
  delete m_pSavePano;
  m_pSavePano = nullptr;
  g_lmqData.reset(new LmqData());
  auto* pano = new PanoImage();
  pano->setReducedImage(imported->path, imported->picture, imported->fullSize, true);
  imported.reset();
  g_lmqData->currentPanorama = pano;
  ShowReadyStatus();

  EnablePanels(false, false, true);
  m_pNotebook->SetSelection(2);
  m_pPreviewPanel->SetPanoImage(g_lmqData->currentPanorama);
  EnableCommand(ID_PUBLISH, true);
  EnableCommand(ID_SAVE_PANO, true);
  EnableCommand(ID_CREATE_PANORAMA, false);
}

void CVelmoraFrame::BeginLoading(const wxString& message) {
  if (m_pProgressDlg) {
    delete m_pProgressDlg;
    m_pProgressDlg = nullptr;
  }
  m_pProgressDlg = ui::CreatePanoProgressDialog(message, this);
  m_pLoadThread->m_bActive = false;
  m_pLoadThread->m_bCancel = false;
  m_bLoading = 1;
  m_pProgressThread->Resume();
}

void CVelmoraFrame::StartLoadingImages(const wxArrayString& paths, bool detect) {
  BeginLoading(_("Loading images ..."));
  m_pProgressThread->m_dAccumulated = 0;
  const double step = paths.empty() ? 0.0 : 100.0 / static_cast<double>(paths.size());
  for (const wxString& path : paths)
    m_pLoadThread->PostTask(new LoadImageTask(step, false, path, qvEVENT_IMAGE_LOADED, m_pProgressThread));
  m_pLoadThread->PostTask(new LoadImageTask(0.0, detect, wxEmptyString, qvEVENT_IMAGES_LOAD_OVER,
                                            m_pProgressThread));
  if (detect) m_pLoadThread->PostTask(new FindLenTypeTask(this));
  m_pLoadThread->Resume();
  EnableCommand(ID_SAVE_PARAMS, false);
}

void CVelmoraFrame::ReportUnloadedFiles() {
  if (m_unloadedFiles.empty()) return;
  wxString text = _("These files could not be read as images and were left out:");
  for (const wxString& path : m_unloadedFiles) text += "\n" + path;
  m_unloadedFiles.Clear();
  UiNotifier::Show(text.ToStdString(wxConvUTF8));
}

void CVelmoraFrame::DetectLensType(OriginalImage* image) {
  if (!image) return;
  LensTypeDetector detector(this, wxString(AppPaths::LensDatabaseFile().string()));
  LensSettings settings;
  if (!DetectPhotoLens(detector, *image, nullptr, settings)) return;
  g_lmqData->ApplyLensSettingsToAll(settings);
  if (!detector.hfovNotice().empty())
    CallAfter([this, text = wxString::FromUTF8(detector.hfovNotice())] {
      wxMessageBox(text, _("Velmora Software"), wxOK | wxICON_EXCLAMATION, this);
    });

  LensSettingPnl* lens = m_pStitchImagePanel->GetLensSettingPnl();
  lens->SetImageType(settings.imageType);
  lens->SetHFov(settings.hfov);

  CircleChangeEvent circle(ID_MAIN_FRAME);
  circle.SetEventObject(this);
  circle.SetImageType(settings.imageType);
  if (settings.imageType == 2 || settings.imageType == 5) {
    circle.SetCircle(settings.circleCentreX, settings.circleCentreY, settings.circleRadius);
    circle.SetValid(true);
  } else {
    circle.SetCircle(0, 0, 0);
    circle.SetValid(false);
  }
  m_pStitchImagePanel->OnCircleChange(circle);
  EnableCommand(ID_CREATE_PANORAMA, true);
}

void CVelmoraFrame::OnImagesLoaded(qvCommonEvent& event) {
  wxLogMessage("Images Load over");
  wxString last;
  if (g_lmqData) {
    wxArrayString paths;
    g_lmqData->GetImagePaths(paths);
    for (const wxString& path : paths) {
      if (OriginalImage* image = g_lmqData->FindImage(path)) {
        last = path;
        g_lmqData->GetFirstImageLensSettings(image);
      }
    }
  }
  if (event.GetValue() == 1) {
    Freeze();
    m_pCPEditorPanel->OnImagesLoaded();
    m_pNotebook->SetSelection(0);
    Thaw();
  }
  if (!last.empty()) m_pStitchImagePanel->ShowImage(last);
  ReportUnloadedFiles();
}

void CVelmoraFrame::OnThumbOperate(wxThumbOperateEvent& event) {
  ThumbnailView* view = m_pStitchImagePanel->GetThumbnailView();
  OpenConf& conf = m_config.m_openConf;
  switch (event.GetOperation()) {
    case THUMB_OP_ADD: {
      const wxString filter = conf.ImgsFilterIndex == kRawFilterIndex
                                  ? ui::BothCaseWildcard(kRawOnlyWildcard)
                                  : PhotoWildcard(conf);
      wxFileDialog dialog(this, _("Add Images"), DialogStartFolder(conf.ImgsDir), wxEmptyString,
                          filter,
                          wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE | wxFD_PREVIEW,
                          wxDefaultPosition, wxDefaultSize, "filedlg");
      dialog.Centre();
      const ui::FileDialogAnswer answer = ui::ShowFileDialog(dialog);
      if (answer.id != wxID_OK || answer.paths.empty()) break;
      wxArrayString paths = answer.paths;
      conf.ImgsDir = FolderOf(paths[0]);
      if (conf.ImgsFilterIndex == kRawFilterIndex) paths = ConvertRawFiles(this, paths);
      if (!g_lmqData) g_lmqData.reset(new LmqData());
      EnablePanels(true, true, true);
      StartLoadingImages(paths, false);
      break;
    }
    case THUMB_OP_REMOVE: {
      Freeze();
      wxArrayInt removed;
      for (int index : view->GetSelection()) {
        const ThumbnailItem* item = view->GetItem(index);
        if (!item) continue;
        removed.Add(index);
        if (g_lmqData) g_lmqData->RemoveImage(item->fileName);
        m_pCPEditorPanel->RemoveImage(item->fileName);
      }
      view->RemoveItems(removed);
      m_pNotebook->SetSelection(0);
      wxCommandEvent selected(qvEVT_THUMB_SELECTED, StitchImagePanel::ID_THUMBNAILS);
      selected.SetEventObject(view);
      if (const ThumbnailItem* current = view->GetItem(view->GetCurrent())) {
        selected.SetString(current->fileName);
        wxPostEvent(m_pStitchImagePanel->GetEventHandler(), selected);
      } else {
        wxPostEvent(m_pStitchImagePanel->GetEventHandler(), selected);
        EnablePanels(true, false, false);
      }
      // Nothing left to stitch: the commands that need images are off, as at start-up.
      if (!g_lmqData || g_lmqData->ImageCount() == 0) {
        EnableCommand(ID_CREATE_PANORAMA, false);
        EnableCommand(ID_STITCH_WITH_PARAMS, false);
      }
      Thaw();
      break;
    }
    case THUMB_OP_ROTATE_CCW:
    case THUMB_OP_ROTATE_CW: {
      const bool clockwise = event.GetOperation() == THUMB_OP_ROTATE_CW;
      for (int index : view->GetSelection()) {
        const ThumbnailItem* item = view->GetItem(index);
        OriginalImage* image = item && g_lmqData ? g_lmqData->FindImage(item->fileName) : nullptr;
        if (!image) continue;
        const wxString fileName = item->fileName;
        image->rotate(clockwise ? 90 : 270, true);
        g_lmqData->RotateControlPoints(fileName, clockwise ? 270 : 90);
        ShowNewPicture(fileName, image->getImage().get());
        view->Refresh(true);
      }
      break;
    }
    default:
      break;
  }
  if (g_lmqData) g_lmqData->autoMatch = true;
}

void CVelmoraFrame::OnCPOperate(wxCPOperateEvent& event) {
  if (event.GetInt() == 0 && g_lmqData) g_lmqData->AddControlPoint(event.GetControlPoint());
}

void CVelmoraFrame::OnWorkerEvent(qvCommonEvent& event) {
  switch (event.GetCode()) {
    case qvEVENT_LENS_TYPE: {
      // The last percentage may still be on its way: the lens question must not sit under
      // the loading dialog.
      CloseProgressDialog();
      OriginalImage* first = g_lmqData ? g_lmqData->GetFirstImage() : nullptr;
      if (first) DetectLensType(first);
      break;
    }
    case qvEVENT_IMAGE_LOADED: {
      auto* image = static_cast<OriginalImage*>(event.GetPayload());
      if (!image) {
        m_unloadedFiles.Add(event.GetString());
        break;
      }
      // A path already in the project adds nothing, and the refused object is ours to free.
      if (!g_lmqData || !g_lmqData->AddImage(image)) {
        delete image;
        break;
      }
      m_pStitchImagePanel->AddThumbnail(image);
      m_pCPEditorPanel->AddImage(image->GetFileName(), false);
      break;
    }
    case qvEVENT_IMAGES_LOAD_OVER:
      m_bLoading = 0;
      OnImagesLoaded(event);
      break;
    case qvEVENT_PANO_IMPORTED:
      TakeImportedPano(std::unique_ptr<ImportedPano>(static_cast<ImportedPano*>(event.GetPayload())));
      break;
    case qvEVENT_STITCH_FAILED: {
      const bool saving = !m_savingTo.empty();
      m_savingTo.clear();
      if (m_pProgressThread) m_pProgressThread->Cancel();
      if (event.GetValue() == stitch_result::kCancelled) {
        // The user asked for it: the panorama shown before stays, and nothing is wrong.
        SetStatusText(saving ? _("The save was cancelled.") : _("The stitch was cancelled."), 0);
        break;
      }
      ShowJobEnded();  // the box below says why
      // The toolkit shows a box captioned "Message" without any title.
      if (event.GetValue() == stitch_result::kRefused ||
          event.GetValue() == stitch_result::kNoMemory) {
        // The job's reason is the whole message: it names the value or the size and what to do.
        wxMessageBox(event.GetString(), _("Velmora Software"), wxOK | wxICON_EXCLAMATION, nullptr);
        break;
      }
      if (event.GetValue() == stitch_result::kPhotoChanged ||
          (saving && !event.GetString().empty())) {
        // Nothing is wrong with the points (a save matches nothing): the job names the photo
        // it can no longer use, or the file it could not write and why.
        wxString reason = event.GetString();
        if (!reason.EndsWith(".")) reason += ".";
        const wxString what =
            saving ? _("The panorama cannot be saved: ") : _("The panorama cannot be made: ");
        wxMessageBox(what + reason, _("Velmora Software"), wxOK | wxICON_ERROR, nullptr);
        break;
      }
      const StitchFailureMessage message = StitchFailureMessageFor(static_cast<int>(event.GetExtraLong()), event.GetString());
      wxMessageBox(message.text, message.caption, wxOK | (message.error ? wxICON_ERROR : 0), nullptr);
      break;
    }
    case qvEVENT_OPEN_FOLDER: {
      const wxString folder = event.GetString();
      wxLogMessage("%s", folder);
      if (!m_tourFolder.empty() && folder == m_tourFolder) {
        SetStatusText(wxString::Format(_("Published the tour in %s"), folder), 0);
        m_tourFolder.clear();
      } else {
        ReportSavedFile();
      }
      // A user who chose to cancel and exit is leaving, not looking for the folder.
      if (m_quitAfterJob) break;
      // Only an existing folder reaches the file manager, as one argument, never a command line.
      if (wxFileName::DirExists(folder)) ui::OpenFolder(folder);
      break;
    }
    default:
      break;
  }
}
