// The program's one top-level window: menus, tool bar, status bar and the notebook with the
// three pages; the hub through which every command and every worker report passes.
// The handlers live by theme: FrameSmallCommands.cpp (close, help, progress dialog),
// FrameLoadCommands.cpp (loading images, lens types, worker reports) and
// FrameStitchCommands.cpp (stitch, save, publish, parameter sets).
#pragma once

#include <memory>
#include <filesystem>

#include <wx/arrstr.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include "shell/ProgressLog.h"
#include "settings/AppConfig.h"
#include "shell/RunningJobs.h"

class wxAuiNotebook;
class wxAuiNotebookEvent;
class wxMenuBar;
class wxProgressDialog;
class wxToolBar;
class wxThumbOperateEvent;
class wxCPOperateEvent;
class qvCommonEvent;
class qvStitchEvent;
class StitchImagePanel;
class PreviewPanoPnl;
class CPEditorPanel;
class ProgressThread;
class qvStitchThread;
class PreViewPano;
class SavePano;
class VelmoraJob;
class CLoadImageThread;
class ProgressThrdExt;
class OriginalImage;

struct ImportedPano;

class CVelmoraFrame : public wxFrame {
 public:
  // The job that the status bar speaks of.
  enum class JobKind { Idle, Stitch, Save, Publish };

  CVelmoraFrame(wxWindow* parent, wxWindowID id, const wxString& title,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = wxDEFAULT_FRAME_STYLE, const wxString& name = "Main Frame");
  ~CVelmoraFrame() override;

  void EnablePanels(bool thumbnails, bool editor, bool preview);
  // One switch for a command: its tool and its menu item follow each other.
  void EnableCommand(int id, bool enable);
  // Opens the frame's progress dialog (closing one still open) and resumes the progress worker;
  // for a job, the status bar says what runs.
  wxProgressDialog* OpenProgressDialog(const wxString& message, JobKind job = JobKind::Idle);

  wxAuiNotebook* GetNotebook() const { return m_pNotebook; }
  wxProgressDialog* GetProgressDialog() const { return m_pProgressDlg; }
  ProgressThrdExt* GetProgressThread() const { return m_pProgressThread; }
  CLoadImageThread* GetLoadThread() const { return m_pLoadThread; }
  const AppConfig& GetConfig() const { return m_config; }

  // Publish, once the panorama to publish is known: the publish dialog over a copy of the
  // settings, then, on "&Publish", the progress dialog and the publishing thread.
  void StartPublishing(const wxString& panoPath, int panoType);
  StitchImagePanel* GetStitchImagePanel() const { return m_pStitchImagePanel; }
  CPEditorPanel* GetCPEditorPanel() const { return m_pCPEditorPanel; }
  PreviewPanoPnl* GetPreviewPanel() const { return m_pPreviewPanel; }
  // The job of the preview shown, whose document a save reprojects; null before the first.
  PreViewPano* GetPreviewPano() const { return m_pPreviewPano; }

  // Photos from outside the window (the command line, a later start), loaded as Load Images
  // loads them: a folder stands for the photos in it, camera RAW files are converted first.
  void OpenPhotos(const wxArrayString& paths);
  bool IsLoading() const { return m_bLoading != 0; }
  // Queues the loading of the paths in their order; with detect, lens types follow.
  void StartLoadingImages(const wxArrayString& paths, bool detect);
  // The progress dialog with the message, and the loading worker held for a new batch.
  void BeginLoading(const wxString& message);
  // Runs lens detection on the image and gives its result to every image.
  void DetectLensType(OriginalImage* image);

  // The addresses of the Help menu on the maker's web host.
  static wxString WebHost();
  static wxString SupportUrl();
  static wxString HomeUrl();
  static wxString UpdateUrl();

 private:
  void CreateLayout();
  void CreateMenuBar();
  void CreateToolBar();
  void CreateWorkerThreads();
  void StopWorkerThreads();

  // Small commands and progress dialogs (FrameSmallCommands.cpp).
  void OnClose(wxCloseEvent& event);
  // The close box while a job's progress dialog holds the frame: asks whether to cancel the
  // job and exit; on yes every progress dialog is cancelled as its Cancel button would, and
  // the frame closes once the job has ended.
  void OnCloseBoxDuringJob();
  void OnQuitWatch(wxTimerEvent& event);
  void OnMenuExit(wxCommandEvent& event);
  void OnAbout(wxCommandEvent& event);
  void OnHelp(wxCommandEvent& event);
  void OnWebsite(wxCommandEvent& event);
  void OnCheckUpdate(wxCommandEvent& event);
  void OnNotebookPageChanged(wxAuiNotebookEvent& event);
  void OnCommonEvent(qvCommonEvent& event);
  void UpdateProgress(qvCommonEvent& event);
  void CloseProgressDialog();
  void ClearWorkspace();
  // Waits, handling events, until no job thread runs any more.
  void WaitForJobThreads();

  // Loading images and lens types (FrameLoadCommands.cpp).
  void OnLoadImages(wxCommandEvent& event);
  // A new project of the photos (rawPhotos converted first); false, with the project kept,
  // when not one of them reads as an image.
  bool LoadPhotos(const wxArrayString& photos, const wxArrayString& rawPhotos);
  void OnImportPano(wxCommandEvent& event);
  // The imported panorama the loading worker read: it becomes the project, or the reason it
  // could not (none for a cancel) is told and the project stays.
  void TakeImportedPano(std::unique_ptr<ImportedPano> imported);
  void OnThumbOperate(wxThumbOperateEvent& event);
  void OnCPOperate(wxCPOperateEvent& event);
  // The worker reports other than progress (codes 1001, 1004, 1005, 1012, 1013).
  void OnWorkerEvent(qvCommonEvent& event);
  void OnImagesLoaded(qvCommonEvent& event);
  // One message naming the files of the last batch that could not be read.
  void ReportUnloadedFiles();

  // Stitch, save, publish and parameter commands (FrameStitchCommands.cpp).
  // A value typed on the Source Images page counts even when its field still has the focus
  // (a click on a tool takes none). False when the field refused what was typed.
  bool ApplyTypedLensSettings();
  void OnCreatePanorama(wxCommandEvent& event);
  void OnSavePano(wxCommandEvent& event);
  void OnPublish(wxCommandEvent& event);
  void OnManageParams(wxCommandEvent& event);
  void OnSaveParams(wxCommandEvent& event);
  void OnStitchWithParams(wxCommandEvent& event);
  void OnStitchEvent(qvStitchEvent& event);
  // True while a stitch, save, conversion or publishing thread still runs.
  bool IsJobThreadRunning() const;
  // Refuses a job or project command while a job thread runs, and says so.
  bool RefuseWhileJobRuns();
  // Reads again the photos changed on disk since they were loaded and shows them anew; false,
  // after one message naming every photo that is gone or unreadable, when the stitch must not
  // start.
  bool RefreshChangedPhotosForStitch();
  // The pages that show the photo take its new picture (after a turn, or read again from disk);
  // a null picture leaves the thumbnail as it is.
  void ShowNewPicture(const wxString& path, const wxImage* picture);
  // Starts job on a stitch thread of its own; false when the thread cannot start.
  bool StartStitchJob(PreViewPano* job, const wxString& outputPath, bool setOutputPath);
  // Starts a preview or parameter stitch; the panorama shown so far and its jobs stay until
  // the new one has a result.
  void StartPreviewJob(PreViewPano* job, const wxString& outputPath, bool setOutputPath);
  // The job's status (FrameJobStatus.cpp). A job starts: the status bar says what runs, in
  // the words of its progress dialog, and no longer names an earlier result.
  void ShowJobStatus(JobKind kind, const wxString& dialogMessage);
  // The job has ended without a word of its own: the status bar no longer says it runs.
  void ShowJobEnded();
  // The dialog of a running job was cancelled: the job stops at its next report.
  void CancelRunningJob();
  void OnJobWatch(wxTimerEvent& event);
  // Writes an imported panorama to the chosen file (kind matching, or neither form).
  void SaveImportedPano(const wxString& path, const wxString& folder, int type, int width,
                        int height, int formatIndex);
  // A save on its way to path: from now on, a file there newer than this moment is the save's.
  void ExpectSavedFile(const wxString& path);
  // Tells in the status bar where the awaited save went, once its file is there.
  void ReportSavedFile();
  // The status bar's resting text; what named the panorama shown before goes with it.
  void ShowReadyStatus();

  wxToolBar* m_pToolBar = nullptr;
  wxMenuBar* m_pMenuBar = nullptr;
  wxAuiNotebook* m_pNotebook = nullptr;
  StitchImagePanel* m_pStitchImagePanel = nullptr;
  PreviewPanoPnl* m_pPreviewPanel = nullptr;
  CPEditorPanel* m_pCPEditorPanel = nullptr;
  wxProgressDialog* m_pProgressDlg = nullptr;
  ProgressThread* m_pProgress = nullptr;
  qvStitchThread* m_pStitchThread = nullptr;
  PreViewPano* m_pPreviewPano = nullptr;
  // The preview or parameter stitch under way, or one that ended without a result.
  PreViewPano* m_pNewPreviewPano = nullptr;
  SavePano* m_pSavePano = nullptr;
  VelmoraJob* m_pJob = nullptr;
  AppConfig m_config;
  CLoadImageThread* m_pLoadThread = nullptr;
  ProgressThrdExt* m_pProgressThread = nullptr;
  int m_bLoading = 0;
  // The stitch and conversion threads this frame started; the publishing thread joins them.
  RunningJobs m_jobThreads;
  // Looks at the progress dialog while a job runs: Cancel and the close box are seen there at
  // once, not only when the job next reports; and sees the job end.
  wxTimer m_jobWatch;
  JobKind m_jobKind = JobKind::Idle;
  wxString m_jobStatus;  // what the status bar says while the job runs
  bool m_jobCancelled = false;
  wxString m_tourFolder;  // where the running publish puts the tour; empty when none
  // Closes the frame once the job that the user cancelled to exit has ended.
  wxTimer m_quitWatch;
  bool m_askingToQuit = false;
  bool m_quitAfterJob = false;  // the user has answered: no second question at the close
  wxArrayString m_unloadedFiles;
  wxString m_savingTo;  // the file a running save writes; empty when none
  ProgressLog m_progressLog;
  bool m_stitchBar = false;  // the bar shown runs through the stitch steps
  std::filesystem::file_time_type m_saveStarted;

  wxDECLARE_EVENT_TABLE();
};
