// The main frame's commands that make and use a panorama: Create Panorama and the stitch
// jobs' end, Save Panoramic Image, Publish (up to the panorama to publish), and the saved
// stitch-parameter sets.
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include <wx/aui/auibook.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

#include "shell/AppPaths.h"
#include "shell/FileIdentity.h"
#include "shell/FileNameText.h"
#include "photos/PanoImage.h"
#include "shell/ProgressThrdExt.h"
#include "shell/ProgressThread.h"
#include "settings/StitchParamStore.h"
#include "shell/UiNotifier.h"
#include "shell/events/qvCommonEvent.h"
#include "shell/events/qvStitchEvent.h"
#include "app/CVelmoraFrame.h"
#include "publish/CPublishThread.h"
#include "app/FrameIds.h"
#include "shell/FolderWriteCheck.h"
#include "shell/OutputTarget.h"
#include "app/PhotosApart.h"
#include "publish/CConvertJob.h"
#include "publish/CubeFaceSize.h"
#include "publish/CubeSource.h"
#include "publish/ImageSave.h"
#include "photos/OriginalImage.h"
#include "stitch/ChangedPhotos.h"
#include "stitch/LmqData.h"
#include "ui/StitchSwitches.h"
#include "panodata/Panorama.h"
#include "stitch/PanoramaSizes.h"
#include "stitch/jobs/ParamStitchPano.h"
#include "stitch/jobs/PreViewPano.h"
#include "stitch/jobs/SavePano.h"
#include "stitch/jobs/VelmoraJob.h"
#include "stitch/jobs/qvStitchThread.h"
#include "stitch/steps/StitchDocument.h"
#include "photos/PanoramaMetadata.h"
#include "ui/CExportPanoDlg.h"
#include "ui/CPEditorPanel.h"
#include "ui/ImageTabStrip.h"
#include "ui/LensSettingPnl.h"
#include "ui/PreviewPanoPnl.h"
#include "ui/ReplaceQuestion.h"
#include "ui/StitchImagePanel.h"
#include "ui/StitchingParametersManageDlg.h"
#include "ui/ThumbnailView.h"

namespace fs = std::filesystem;

namespace {

const wxString kDots = "..............................................";
const wxString kParamCaption = "Quillmere Velmora";

fs::path ToPath(const wxString& text) { return fs::path(FileNameBytes(text)); }
wxString FromPath(const fs::path& path) { return wxString::FromUTF8(path.string()); }

wxString FolderWithSeparator(const wxString& path) {
  return wxFileName(path).GetPathWithSep();
}

}  // namespace

bool CVelmoraFrame::IsJobThreadRunning() const {
  return m_jobThreads.Any() || (m_pPreviewPanel && m_pPreviewPanel->IsConverting()) ||
         CPublishThread::LiveCount() > 0;
}

bool CVelmoraFrame::RefuseWhileJobRuns() {
  if (!IsJobThreadRunning()) return false;
  wxMessageBox(_("A stitch or a conversion is still running; please wait until it has ended."),
               _("Velmora Software"), wxOK | wxICON_INFORMATION, this);
  return true;
}

void CVelmoraFrame::ShowNewPicture(const wxString& path, const wxImage* picture) {
  if (picture) m_pStitchImagePanel->GetThumbnailView()->SetItemImage(path, *picture);
  qvCommonEvent changed(qvEVENT_IMAGE_CHANGED, ID_MAIN_FRAME);
  changed.SetString(path);
  wxPostEvent(m_pStitchImagePanel->GetEventHandler(), changed);
  wxPostEvent(m_pCPEditorPanel->GetEventHandler(), changed);
}

bool CVelmoraFrame::RefreshChangedPhotosForStitch() {
  if (!g_lmqData) return true;
  const PhotoRefresh refresh = RefreshChangedPhotos(*g_lmqData);
  ThumbnailView* view = m_pStitchImagePanel->GetThumbnailView();
  for (const wxString& path : refresh.reread) {
    OriginalImage* photo = g_lmqData->FindImage(path);
    std::string ignored;
    const std::shared_ptr<wxImage> picture = photo ? photo->readImage(ignored) : nullptr;
    ShowNewPicture(path, picture.get());
  }
  if (!refresh.reread.empty()) view->Refresh(true);
  const std::string problem = ChangedPhotosMessage(refresh);
  if (problem.empty()) return true;
  wxLogMessage("%s", wxString::FromUTF8(problem));
  wxMessageBox(wxString::FromUTF8(problem), _("Velmora Software"), wxOK | wxICON_ERROR, nullptr);
  return false;
}

bool CVelmoraFrame::StartStitchJob(PreViewPano* job, const wxString& outputPath,
                                   bool setOutputPath) {
  if (setOutputPath) job->SetOutputPath(outputPath);
  // No job thread runs (the commands refuse otherwise), so the old holder and progress object
  // are no longer used by anyone.
  delete m_pJob;
  m_pJob = new VelmoraJob(job);
  delete m_pProgress;
  m_pProgress = new ProgressThread(m_pProgressThread);
  m_pProgressThread->Resume();
  m_stitchBar = true;
  m_progressLog.Restart();
  if (RunTrackedThread<qvStitchThread>(m_jobThreads, nullptr, m_pJob,
                                       static_cast<virProgress*>(m_pProgress),
                                       static_cast<wxEvtHandler*>(this))) {
    m_pStitchThread = nullptr;  // detached: it deletes itself
    return true;
  }
  CloseProgressDialog();
  wxMessageBox(_("The stitch could not be started."), _("Message"), wxOK | wxICON_ERROR, this);
  return false;
}

bool CVelmoraFrame::ApplyTypedLensSettings() {
  return m_pStitchImagePanel->GetLensSettingPnl()->ApplyTypedHFov();
}

void CVelmoraFrame::OnCreatePanorama(wxCommandEvent&) {
  if (RefuseWhileJobRuns()) return;
  // A refused angle is told by the field; no stitch starts from the one before unasked.
  if (!ApplyTypedLensSettings()) return;
  CloseProgressDialog();
  // Two checks in one in the store; the user is told which of the two failed.
  if (!g_lmqData || g_lmqData->ImageCount() < 2) {
    wxMessageBox(_("A panorama needs at least two images; please load two or more."),
                 _("Message"), wxOK, nullptr);
    return;
  }
  // A photo saved over since it was loaded is stitched from what it holds now.
  if (!RefreshChangedPhotosForStitch()) return;
  if (!g_lmqData->AllImagesSameSize()) {
    wxMessageBox(_("Images size are different,please check."), _("Message"), wxOK, nullptr);
    return;
  }
  OpenProgressDialog(_("Stitching ... ") + kDots, JobKind::Stitch);
  StartPreviewJob(new PreViewPano(g_lmqData), FromPath(AppPaths::TempDir() / "lmq_tmp_pano.jpg"),
                  true);
}

void CVelmoraFrame::StartPreviewJob(PreViewPano* job, const wxString& outputPath,
                                    bool setOutputPath) {
  // No job thread runs, so neither the holder nor an earlier unfinished preview is in use.
  delete m_pJob;
  m_pJob = nullptr;
  delete m_pNewPreviewPano;
  m_pNewPreviewPano = job;
  m_savingTo.clear();  // a preview is no save
  job->SetEvenBrightness(ui::EvenBrightnessSetting());
  job->SetLeaveOutMarks(ui::LeaveOutMarksSetting());
  job->SetMovedFromOnePhoto(ui::MovedFromOnePhotoSetting());
  StartStitchJob(job, outputPath, setOutputPath);
}

void CVelmoraFrame::OnStitchEvent(qvStitchEvent& event) {
  // A result that came after the user's cancel is not shown.
  if (m_pProgress && m_pProgress->IsCancelled()) {
    wxLogMessage("The result of the cancelled stitch is not shown.");
    return;
  }
  if (event.GetDoneKind() == 0) {
    if (!g_lmqData) return;
    if (m_pNewPreviewPano) {
      // The new preview replaces the one shown, and voids any earlier save for publishing.
      delete m_pSavePano;
      m_pSavePano = nullptr;
      delete m_pPreviewPano;
      m_pPreviewPano = m_pNewPreviewPano;
      m_pNewPreviewPano = nullptr;
    }
    delete g_lmqData->currentPanorama;
    g_lmqData->currentPanorama = nullptr;
    const wxString result = m_pPreviewPano
                                ? wxString::FromUTF8(m_pPreviewPano->PreviewFile())
                                : FromPath(AppPaths::TempDir() / "lmq_tmp_pano.tiff");
    g_lmqData->currentPanorama = new PanoImage(result, false);
    m_pPreviewPanel->SetPanoImage(g_lmqData->currentPanorama);
    ShowReadyStatus();
    EnablePanels(true, true, true);
    m_pNotebook->SetSelection(2);
    if (m_pPreviewPano) {
      std::vector<std::set<unsigned>> groups = m_pPreviewPano->GetImageGroups();
      if (!groups.empty()) {
        m_pCPEditorPanel->ShowConnectedGroups(groups);
        ImageTabEvent changed(qvEVT_IMAGE_TAB_CHANGED, CPEditorPanel::ID_LEFT_TABS, 0, -1);
        changed.SetEventObject(m_pCPEditorPanel);
        m_pCPEditorPanel->GetEventHandler()->ProcessEvent(changed);
      }
      EnableCommand(ID_SAVE_PANO, true);
      EnableCommand(ID_PUBLISH, true);
      EnableCommand(ID_SAVE_PARAMS, true);
    }
    // The photos the panorama lacks, named by the job (which has logged them).
    if (!event.GetText().empty()) UiNotifier::Show(event.GetText().utf8_string());
    return;
  }

  // A save job has written the spherical panorama. Its progress object stays until the next
  // job starts: the save thread may still be on its way out.
  const wxString saved = m_config.m_savePanoConf.PanoFn;
  if (event.GetPanoType() == 2) {
    wxLogMessage("m_pProgressDlg is %s", m_pProgressDlg ? "NOT NULL" : "NULL");
    const wxString message = _("Saving Cubic progress ... ") + kDots;
    if (!m_pProgressDlg) {
      OpenProgressDialog(message);
    } else {
      m_pProgressThread->SetProgress(0);
      m_pProgressDlg->Update(0, message);
    }
    m_stitchBar = false;
    m_progressLog.Restart();
    wxLogMessage("create m_pProgressDlg is %s", m_pProgressDlg ? "NOT NULL" : "NULL");
    m_pProgressThread->Resume();
    ShowJobStatus(JobKind::Save, message);
    // Only the strip the conversion writes into the user's file is the save.
    ExpectSavedFile(saved);
    if (!RunTrackedThread<CConvertJob>(m_jobThreads, nullptr, CubeSourcePath(saved), saved,
                                       static_cast<wxEvtHandler*>(this), m_pProgressThread,
                                       true, true)) {
      CloseProgressDialog();
      wxMessageBox(_("The cube conversion could not be started."), _("Message"),
                   wxOK | wxICON_ERROR, this);
    }
    return;
  }
  m_pProgressThread->SetProgress(100);
  qvCommonEvent open(qvEVENT_OPEN_FOLDER, -1);
  open.SetValue(0);
  open.SetString(FolderWithSeparator(saved));
  wxQueueEvent(this, open.Clone());
}

void CVelmoraFrame::SaveImportedPano(const wxString& path, const wxString& folder, int type,
                                     int width, int height, int formatIndex) {
  PanoImage* pano = g_lmqData->currentPanorama;
  // The page shows it smaller than the file; a save takes the file's own pixels, for as long
  // as the save lasts.
  std::shared_ptr<wxImage> picture;
  {
    wxBusyCursor busy;
    picture = pano->getFullImage();
  }
  if (!picture || !picture->IsOk()) {
    wxMessageBox(_("The panorama image could not be read."), _("Velmora Software"),
                 wxOK | wxICON_ERROR, this);
    return;
  }
  // A picture that is neither form cannot be converted: it is written as it is.
  const int kind = pano->getKind();
  if (kind == type || kind == PanoImage::KindNone) {
    wxBusyCursor busy;
    wxImage out = *picture;
    if (kind == type && out.GetWidth() != width && width > 0 && height > 0)
      out = out.Scale(width, height, wxIMAGE_QUALITY_NORMAL);
    (void)formatIndex;  // the dialog gave the path the index's extension
    ExpectSavedFile(path);
    std::string why;
    if (!SaveImageReplacing(out, ToPath(path), &why)) {
      m_savingTo.clear();
      wxMessageBox(wxString::Format(_("The panorama could not be written to %s."), path) +
                       "\n" + wxString::FromUTF8(why),
                   _("Velmora Software"), wxOK | wxICON_ERROR, this);
      return;
    }
    // What the opened file told of its photos goes with it; a sphere is saved whole.
    PanoramaMetadata told = ReadPanoramaMetadata(pano->GetFileName().utf8_string());
    told.sphere = kind == PanoImage::KindSpherical;
    told.placement = {out.GetWidth(), out.GetHeight(), 0, 0, out.GetWidth(), out.GetHeight()};
    if (!WritePanoramaMetadata(path.utf8_string(), told, why)) wxLogMessage("%s", wxString::FromUTF8(why.c_str()));
    qvCommonEvent open(qvEVENT_OPEN_FOLDER, -1);
    open.SetString(folder);
    wxQueueEvent(this, open.Clone());
    return;
  }

  // The conversion works on the picture shown, which the page may have converted already.
  wxString source;
  {
    wxBusyCursor busy;
    const fs::path copy = AppPaths::TempDir() / "lmq_export_source.tif";
    std::string why;
    if (!SaveImageReplacing(*picture, copy, &why)) {
      wxMessageBox(_("The panorama image could not be prepared for the conversion.") + "\n" +
                       wxString::FromUTF8(why),
                   _("Velmora Software"), wxOK | wxICON_ERROR, this);
      return;
    }
    source = FromPath(copy);
  }
  OpenProgressDialog(_("Saving Pano image... ") + kDots, JobKind::Save);
  ExpectSavedFile(path);
  if (!RunTrackedThread<CConvertJob>(m_jobThreads, nullptr, source, path,
                                     static_cast<wxEvtHandler*>(this), m_pProgressThread, true,
                                     true)) {
    CloseProgressDialog();
    wxMessageBox(_("The conversion could not be started."), _("Message"), wxOK | wxICON_ERROR,
                 this);
  }
}

void CVelmoraFrame::OnSavePano(wxCommandEvent&) {
  if (RefuseWhileJobRuns()) return;
  if (!g_lmqData || !g_lmqData->currentPanorama) return;
  CExportPanoDlg dialog(this, m_config.m_savePanoConf, wxID_ANY, _("SavePano"));
  dialog.SetSaveConf(m_config.m_savePanoConf);
  if (!g_lmqData->currentPanorama->isReady() && m_pPreviewPano && m_pPreviewPano->GetPanorama())
    if (const ZerivBase::Panorama* stitched = m_pPreviewPano->GetPanorama()->GetPanorama())
      dialog.OfferSizes(ComputePanoramaSizes(*stitched));

  // Whether the file can go where the dialog says. The user's No brings the dialog back as it
  // was left, so that the choices are neither lost nor saved under a name they were not meant
  // for; a folder that cannot be had ends the command with the reason.
  enum class Target { Accepted, Declined, Refused };
  const auto checkTarget = [this](const wxString& path) {
    const wxString folder = FolderWithSeparator(path);
    if (!wxFileName::DirExists(folder)) {
      if (wxMessageBox(wxString::Format(_("path %s not exist,do you want create it?"), folder),
                       _("Velmora Software"), wxYES_NO | wxICON_QUESTION, this) != wxYES)
        return Target::Declined;
      if (!wxFileName::Mkdir(folder, 0777, wxPATH_MKDIR_FULL)) {
        wxMessageBox(wxString::Format(_("The folder %s could not be created."), folder),
                     _("Velmora Software"), wxOK | wxICON_ERROR, this);
        return Target::Refused;
      }
    }
    // A folder that refuses files would fail the save only after the whole stitch.
    const std::string refused = FolderWriteProblem(ToPath(folder));
    if (!refused.empty()) {
      wxMessageBox(wxString::Format(_("The panorama cannot be saved as %s: the folder %s cannot "
                                      "be written (%s)."),
                                    path, folder, wxString::FromUTF8(refused)),
                   _("Velmora Software"), wxOK | wxICON_ERROR, this);
      return Target::Refused;
    }
    // A panorama goes to a file: a link's target is replaced, anything else is no place for it.
    const OutputTarget at = ExamineOutput(ToPath(path));
    if (at.kind != OutputTarget::Kind::File) {
      wxMessageBox(wxString::Format(_("The panorama cannot be saved as %s: it %s."), path,
                                    at.kind == OutputTarget::Kind::Refused
                                        ? wxString::FromUTF8(at.problem)
                                        : wxString(_("is a device or a pipe, not a file"))),
                   _("Velmora Software"), wxOK | wxICON_ERROR, this);
      return Target::Declined;
    }
    // The photos stay as they are: the user picks another name.
    const std::string onPhoto = PhotosApartProblem({{"the panorama", ToPath(path), false}});
    if (!onPhoto.empty()) {
      wxMessageBox(wxString::Format(_("The panorama cannot be saved as %s: %s."), path,
                                    wxString::FromUTF8(onPhoto)),
                   _("Velmora Software"), wxOK | wxICON_ERROR, this);
      return Target::Declined;
    }
    if (wxFileName::FileExists(path) && !ui::AskToReplace(this, wxFileName(path).GetFullName()))
      return Target::Declined;
    return Target::Accepted;
  };

  wxString path;
  int type = 1, unused = 0, width = 0, height = 0, quality = 100, format = 0;
  for (;;) {
    if (dialog.ShowModal() != wxID_OK) return;
    dialog.SaveSettings(path, type, unused, width, height, quality, format);
    const Target target = checkTarget(path);
    if (target == Target::Refused) return;
    if (target == Target::Accepted) break;
  }
  // A link at the name is followed: its target is what the save replaces.
  path = FileNameToText(ResolvedPath(ToPath(path)).string());
  const wxString folder = FolderWithSeparator(path);

  m_config.m_savePanoConf = dialog.GetSaveConf();

  if (g_lmqData->currentPanorama->isReady()) {
    SaveImportedPano(path, folder, type, width, height, format);
    return;
  }
  if (!m_pPreviewPano || !m_pPreviewPano->GetPanorama()) return;
  CloseProgressDialog();
  OpenProgressDialog(_("Saving Pano image... ") + kDots, JobKind::Save);
  if (type == 2) {
    // The sphere from which the faces are cut later, just high enough that its faces come out
    // at the size the dialog showed.
    height = cube_face_size::sphereForFace(height);
    width = 2 * height;
  }
  delete m_pSavePano;
  m_pSavePano = nullptr;
  delete m_pJob;
  m_pJob = nullptr;
  // The job's output path stays the user's file, which publishing takes; a cube is blended
  // aside and converted into it.
  m_pSavePano = new SavePano(g_lmqData, m_pPreviewPano->GetPanorama(),
                             type == 2 ? CubeSourcePath(path) : path, type, width, height,
                             quality, format);
  m_pSavePano->SetCropToPhotos(dialog.CropToPhotos());
  m_pSavePano->SetMovedFromOnePhoto(ui::MovedFromOnePhotoSetting());
  ExpectSavedFile(path);
  StartStitchJob(m_pSavePano, path, true);
}

void CVelmoraFrame::ExpectSavedFile(const wxString& path) {
  m_savingTo = path;
  m_saveStarted = fs::file_time_type::clock::now();
}

void CVelmoraFrame::ReportSavedFile() {
  if (m_savingTo.empty()) return;
  const fs::path file = ToPath(m_savingTo);
  std::error_code error;
  const bool written = fs::is_regular_file(file, error) &&
                       fs::last_write_time(file, error) >= m_saveStarted && !error;
  if (written) {
    SetStatusText(wxString::Format(_("Saved %s"), m_savingTo), 0);
    m_jobKind = JobKind::Idle;
  } else {
    // A conversion that was cancelled or failed (the user has its reason) saved nothing.
    ShowJobEnded();
  }
  m_savingTo.clear();
}

void CVelmoraFrame::OnPublish(wxCommandEvent&) {
  if (RefuseWhileJobRuns()) return;
  m_savingTo.clear();
  // Without a panorama the command is off; a stale event publishes nothing.
  if (!g_lmqData || !g_lmqData->currentPanorama) return;
  wxString name;
  int type = 1;
  PanoImage* pano = g_lmqData->currentPanorama;
  if (pano->isReady()) {
    // The file is published, so its own kind goes with it, also after the page has converted
    // the picture it shows.
    name = pano->GetFileName();
    type = pano->getFileKind();
  } else {
    // A save that failed left no file: that is no save either.
    if (!m_pSavePano || !wxFileName::FileExists(m_pSavePano->GetOutputPath())) {
      wxMessageBox(_("Panorama image has not been saved,you need save the panorama before "
                     "you publish ."),
                   _("Velmora Software"), wxOK | wxICON_EXCLAMATION, this);
      return;
    }
    name = m_pSavePano->GetOutputPath();
    type = m_pSavePano->GetPanoType();
  }
  m_config.m_publishConf.PanoFileName = name;
  m_config.m_publishConf.PanoType = type;
  StartPublishing(name, type);
}

void CVelmoraFrame::OnManageParams(wxCommandEvent&) {
  StitchingParametersManageDlg dialog(this, 1, wxID_ANY, _("Manage Stitching Parameters"));
  dialog.ShowModal();
}

void CVelmoraFrame::OnSaveParams(wxCommandEvent&) {
  if (!m_pPreviewPano || !m_pPreviewPano->GetPanorama()) return;
  // The running job still writes the document the set is taken from.
  if (RefuseWhileJobRuns()) return;
  const fs::path folder = AppPaths::StitchParamDir();
  std::error_code error;
  fs::create_directories(folder, error);

  std::string proposed;
  for (int i = 1; i <= 1000; ++i) {
    const std::string name = "param" + std::to_string(i);
    if (!fs::is_regular_file(folder / (name + ".xml"), error)) {
      proposed = name;
      break;
    }
  }

  StitchParam param;
  if (!m_pPreviewPano->GetPanorama()->GetStitchParam(param)) {
    wxMessageBox(_("#0203005 the parameter has error."), kParamCaption, wxOK | wxICON_ERROR,
                 nullptr);
    return;
  }

  wxTextEntryDialog prompt(this, _("please fill in the param file name:"), kParamCaption,
                           wxString::FromUTF8(proposed), wxOK | wxCANCEL | wxCENTRE);
  std::string target;
  while (true) {
    if (prompt.ShowModal() != wxID_OK) return;
    const std::string name = prompt.GetValue().ToStdString(wxConvUTF8);
    if (!IsValidParameterSetName(name)) {
      wxMessageBox(_("#0203005 the parameter name is not valid: it may not be empty, start with "
                     "a dot or hold any of * ? \\ / : \" < > |."),
                   kParamCaption, wxOK | wxICON_EXCLAMATION, nullptr);
      continue;
    }
    if (fs::exists(ParameterSetPath(folder, name), error)) {
      wxMessageBox(_("#0203005 the parameter name has already exist."), kParamCaption,
                   wxOK | wxICON_EXCLAMATION, nullptr);
      continue;
    }
    target = name;
    break;
  }
  try {
    SaveParameterSet(param, folder, target);
  } catch (const std::exception& e) {
    wxLogError("Saving the parameter set failed: %s", e.what());
    wxMessageBox(_("#0203005 the parameter could not be saved."), kParamCaption,
                 wxOK | wxICON_ERROR, nullptr);
    return;
  }
  StitchingParametersManageDlg dialog(this, 1, wxID_ANY, _("Manage Stitching Parameters"));
  dialog.SelectByName(FromPath(ParameterSetPath(folder, target)));
  dialog.ShowModal();
}

void CVelmoraFrame::OnStitchWithParams(wxCommandEvent&) {
  if (RefuseWhileJobRuns()) return;
  if (!ApplyTypedLensSettings()) return;
  StitchingParametersManageDlg dialog(this, 2, wxID_ANY, _("Manage Stitching Parameters"));
  if (dialog.ShowModal() != wxID_OK) return;
  const std::string name = dialog.GetSelectedName().ToStdString(wxConvUTF8);

  StitchParam param;
  bool read = false;
  std::string reason;
  try {
    read = ReadParameterSetFile(ParameterSetPath(AppPaths::StitchParamDir(), name), param,
                                DefaultStitchParamKeyMaterial(), &reason);
  } catch (const std::invalid_argument& e) {
    reason = e.what();
  }
  if (!read) {
    wxLogError("The parameter set \"%s\" cannot be used: %s", wxString::FromUTF8(name.c_str()),
               wxString::FromUTF8(reason.c_str()));
    wxMessageBox(_("#0203005 the parameter has error."), kParamCaption, wxOK | wxICON_ERROR,
                 nullptr);
    return;
  }
  if (!g_lmqData || g_lmqData->ImageCount() == 0) return;
  if (!RefreshChangedPhotosForStitch()) return;

  OpenProgressDialog(_("Stitching ... ") + kDots, JobKind::Stitch);
  // Like a new preview, a finished parameter stitch voids the earlier save: Publish sends
  // only the panorama shown.
  auto* job = new ParamStitchPano(g_lmqData);
  if (!job->SetStitchParam(param)) {
    CloseProgressDialog();
    wxString text = _("#0203005 the parameter has error.");
    if (!job->GetFailureReason().empty() &&
        job->GetFailureReason() != "#0203005 the parameter has error.")
      text += "\n" + wxString::FromUTF8(job->GetFailureReason());
    delete job;
    wxMessageBox(text, kParamCaption, wxOK | wxICON_ERROR, nullptr);
    return;
  }
  StartPreviewJob(job, wxEmptyString, false);
}
