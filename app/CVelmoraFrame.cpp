/*
 * Builds the main window, takes it down again, and switches commands and pages on and off. The
 * constructor loads the settings, lays out the bars and pages, and only then starts the two
 * workers, so the pages exist before a report can arrive. The destructor stops the workers before
 * it deletes the project data and job objects they might use. A tool and a menu item for the same
 * command share one id, which lets one event table entry and one EnableCommand call serve both.
 */
#include "app/CVelmoraFrame.h"

#include <wx/aui/auibook.h>
#include <wx/icon.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/progdlg.h>
#include <wx/toolbar.h>

#include "shell/AppPaths.h"
#include "shell/CLoadImageThread.h"
#include "shell/MakerSite.h"
#include "shell/ProgressThrdExt.h"
#include "shell/ProgressThread.h"
#include "shell/events/qvCommonEvent.h"
#include "shell/events/qvStitchEvent.h"
#include "shell/events/wxCPOperateEvent.h"
#include "shell/events/wxThumbOperateEvent.h"
#include "app/FrameIds.h"
#include "embedded/appicon_png.h"
#include "embedded/tool_create_disabled_png.h"
#include "embedded/tool_create_png.h"
#include "embedded/tool_help_png.h"
#include "embedded/tool_import_disabled_png.h"
#include "embedded/tool_import_png.h"
#include "embedded/tool_load_disabled_png.h"
#include "embedded/tool_load_png.h"
#include "embedded/tool_publish_disabled_png.h"
#include "embedded/tool_publish_png.h"
#include "embedded/tool_save_disabled_png.h"
#include "embedded/tool_save_png.h"
#include "embedded/tool_saveparams_disabled_png.h"
#include "embedded/tool_saveparams_png.h"
#include "embedded/tool_stitchparams_disabled_png.h"
#include "embedded/tool_stitchparams_png.h"
#include "stitch/LmqData.h"
#include "stitch/jobs/SavePano.h"
#include "stitch/jobs/VelmoraJob.h"
#include "ui/CPEditorPanel.h"
#include "ui/CloseRequestWatch.h"
#include "ui/EmbeddedImage.h"
#include "ui/PanoProgressDialog.h"
#include "ui/PreviewPanoPnl.h"
#include "ui/StitchImagePanel.h"
#include "ui/ImageTypeDlg.h"
#include "stitch/lens/LensTypeDetector.h"

// A tool click arrives as the same event type as a menu choice, so an EVT_MENU entry covers the
// tool of that id too. The entries with wxID_ANY take reports from any sender.
wxBEGIN_EVENT_TABLE(CVelmoraFrame, wxFrame)
  EVT_CLOSE(CVelmoraFrame::OnClose)
  EVT_MENU(ID_EXIT, CVelmoraFrame::OnMenuExit)
  EVT_MENU(ID_ABOUT, CVelmoraFrame::OnAbout)
  EVT_MENU(ID_LOAD_IMAGES, CVelmoraFrame::OnLoadImages)
  EVT_MENU(ID_IMPORT_PANO, CVelmoraFrame::OnImportPano)
  EVT_MENU(ID_CREATE_PANORAMA, CVelmoraFrame::OnCreatePanorama)
  EVT_MENU(ID_SAVE_PANO, CVelmoraFrame::OnSavePano)
  EVT_MENU(ID_PUBLISH, CVelmoraFrame::OnPublish)
  EVT_MENU(ID_MANAGE_PARAMS, CVelmoraFrame::OnManageParams)
  EVT_MENU(ID_SAVE_PARAMS, CVelmoraFrame::OnSaveParams)
  EVT_MENU(ID_STITCH_WITH_PARAMS, CVelmoraFrame::OnStitchWithParams)
  EVT_MENU(ID_HELP, CVelmoraFrame::OnHelp)
  EVT_MENU(ID_WEBSITE, CVelmoraFrame::OnWebsite)
  EVT_MENU(ID_CHECK_UPDATE, CVelmoraFrame::OnCheckUpdate)
  EVT_MENU(ID_FEEDBACK, CVelmoraFrame::OnHelp)
  EVT_QV_COMMON(wxID_ANY, CVelmoraFrame::OnCommonEvent)
  EVT_THUMB_OPERATE(wxID_ANY, CVelmoraFrame::OnThumbOperate)
  EVT_CP_OPERATE(wxID_ANY, CVelmoraFrame::OnCPOperate)
  EVT_AUINOTEBOOK_PAGE_CHANGED(ID_NOTEBOOK, CVelmoraFrame::OnNotebookPageChanged)
  EVT_QV_STITCH(wxID_ANY, CVelmoraFrame::OnStitchEvent)
wxEND_EVENT_TABLE()

namespace {

// One tool of the bar. The pictures are functions rather than bitmaps because the table is a
// global, set up before the toolkit runs, when a wxBitmap must not be made yet.
struct ToolSpec {
  int id;
  // Both texts stay untranslated here; CreateToolBar looks them up with _() when the bar is built.
  const char* shortHelp;
  const char* longHelp;
  wxBitmap (*normal)();
  wxBitmap (*disabled)();
  bool separatorAfter;
};

// A lambda without captures converts to the plain function pointer that ToolSpec holds.
#define VELMORA_TOOL_PICTURE(ident) [] { return VELMORA_EMBEDDED_BITMAP(ident); }

// The order here is the order on the bar. hasTool searches this table as well, so a new row is
// enough for EnableCommand to reach the new tool.
const ToolSpec kTools[] = {
    {ID_LOAD_IMAGES, "Loading Images", "Loading Images For Stitch",
     VELMORA_TOOL_PICTURE(tool_load_png), VELMORA_TOOL_PICTURE(tool_load_disabled_png), true},
    {ID_CREATE_PANORAMA, "Create Panorama", "Create Panorama",
     VELMORA_TOOL_PICTURE(tool_create_png), VELMORA_TOOL_PICTURE(tool_create_disabled_png), true},
    {ID_IMPORT_PANO, "Import Panoramic Image", "Import Panoramic Image",
     VELMORA_TOOL_PICTURE(tool_import_png), VELMORA_TOOL_PICTURE(tool_import_disabled_png), true},
    {ID_SAVE_PARAMS, "Save current stitch params", "Save current stitch params",
     VELMORA_TOOL_PICTURE(tool_saveparams_png), VELMORA_TOOL_PICTURE(tool_saveparams_disabled_png),
     false},
    {ID_STITCH_WITH_PARAMS, "Stitch with params", "Stitch with params",
     VELMORA_TOOL_PICTURE(tool_stitchparams_png),
     VELMORA_TOOL_PICTURE(tool_stitchparams_disabled_png), true},
    {ID_SAVE_PANO, "Save Panoramic Image", "Save Panoramic Image",
     VELMORA_TOOL_PICTURE(tool_save_png), VELMORA_TOOL_PICTURE(tool_save_disabled_png), false},
    {ID_PUBLISH, "Publish", "Publish", VELMORA_TOOL_PICTURE(tool_publish_png),
     VELMORA_TOOL_PICTURE(tool_publish_disabled_png), true},
    {ID_HELP, "Help", "Help", VELMORA_TOOL_PICTURE(tool_help_png),
     VELMORA_TOOL_PICTURE(tool_help_png), false},
};

#undef VELMORA_TOOL_PICTURE

// Commands that exist both as a tool and as a menu item.
bool hasTool(int id) {
  for (const ToolSpec& t : kTools)
    if (t.id == id) return true;
  return false;
}

}  // namespace

// The four addresses come from MakerSite as UTF-8 and are converted on each call; nothing is kept
// here.
wxString CVelmoraFrame::WebHost() { return wxString::FromUTF8(MakerSite::Host()); }
wxString CVelmoraFrame::SupportUrl() { return wxString::FromUTF8(MakerSite::SupportUrl()); }
wxString CVelmoraFrame::HomeUrl() { return wxString::FromUTF8(MakerSite::HomeUrl()); }
wxString CVelmoraFrame::UpdateUrl() { return wxString::FromUTF8(MakerSite::UpdateUrl()); }

CVelmoraFrame::CVelmoraFrame(wxWindow* parent, wxWindowID id, const wxString& title,
                             const wxPoint& pos, const wxSize& size, long style,
                             const wxString& name)
    : wxFrame(parent, id, title, pos, size, style, name) {
  // Painting is held until Thaw() below, so the half-built layout does not flicker.
  Freeze();
  m_config.Load(AppPaths::ConfigFile());
  CreateLayout();
  Centre(wxBOTH);
  // Needs CreateLayout first: EnablePanels uses the three page pointers without a null check.
  EnablePanels(false, false, false);
  CreateWorkerThreads();
  // SetOwner without an id gives the timer a fresh one, so it has to come before GetId(). The two
  // different ids are what keep OnJobWatch and OnQuitWatch apart.
  m_jobWatch.SetOwner(this);
  Bind(wxEVT_TIMER, &CVelmoraFrame::OnJobWatch, this, m_jobWatch.GetId());
  m_quitWatch.SetOwner(this);
  Bind(wxEVT_TIMER, &CVelmoraFrame::OnQuitWatch, this, m_quitWatch.GetId());
  ui::WatchCloseWhileDisabled(this, [this] { OnCloseBoxDuringJob(); });
  // This hook is static and outlives the frame, so the destructor replaces it with an empty
  // function.
  LensTypeDetector::SetImageTypeQuestion(&ImageTypeDlg::Ask);
  // Every command and dialog changes the settings in memory; a kill must not lose them.
  Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
    m_config.SaveIfChanged();
    // Without Skip the event would end here and the toolkit's own idle work, such as command
    // updates, would not run.
    event.Skip();
  });
  Thaw();
  Maximize(true);
}

CVelmoraFrame::~CVelmoraFrame() {
  // Pages taken down one by one would each repaint the others first.
  Hide();
  Freeze();
  // No worker may run on the project or post to this frame while it goes away.
  StopWorkerThreads();
  LensTypeDetector::SetImageTypeQuestion({});
  if (g_lmqData) {
    g_lmqData->Clear();
    g_lmqData.reset();
  }
  // The workers have been joined by now, so nothing on those threads can still be using what is
  // cleared and deleted from here on.
  ClearWorkspace();
  // Jobs that were never created are null, and deleting null does nothing.
  delete m_pJob;
  delete m_pSavePano;
  delete m_pPreviewPano;
  delete m_pNewPreviewPano;
  delete m_pProgress;
  // m_config writes "appconfig.xml" as it is destroyed.
}

void CVelmoraFrame::CreateLayout() {
  CreateMenuBar();
  CreateToolBar();
  CreateStatusBar(1, wxSTB_DEFAULT_STYLE | wxFULL_REPAINT_ON_RESIZE, 0, "status_line");
  // Writes to field 0, so the status bar must exist already.
  ShowReadyStatus();
  wxIcon icon;
  icon.CopyFromBitmap(VELMORA_EMBEDDED_BITMAP(appicon_png));
  // If the picture gives no valid icon, the window keeps the default one.
  if (icon.IsOk()) SetIcon(icon);

  m_pNotebook = new wxAuiNotebook(this, ID_NOTEBOOK, wxDefaultPosition, wxDefaultSize,
                                  wxAUI_NB_TOP | wxFULL_REPAINT_ON_RESIZE);
  m_pNotebook->SetMinSize(wxSize(800, 600));
  // The notebook is the parent of all three pages and destroys them with itself; the frame's
  // pointers only refer to them.
  m_pStitchImagePanel = new StitchImagePanel(m_pNotebook, wxID_ANY, wxDefaultPosition,
                                             wxDefaultSize, wxBORDER_NONE);
  m_pNotebook->AddPage(m_pStitchImagePanel, _("Source Images"), true);
  m_pCPEditorPanel = new CPEditorPanel();
  // The default constructor makes no window yet. Create does, and it must run before AddPage.
  m_pCPEditorPanel->Create(m_pNotebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxTAB_TRAVERSAL, "panel");
  m_pNotebook->AddPage(m_pCPEditorPanel, _("Match Point"), false);
  m_pPreviewPanel = new PreviewPanoPnl(m_pNotebook, wxID_ANY, wxDefaultPosition, wxSize(400, 300),
                                       wxTAB_TRAVERSAL);
  m_pNotebook->AddPage(m_pPreviewPanel, _("Panoramic Image"), false);
}

void CVelmoraFrame::CreateMenuBar() {
  if (wxMenuBar* old = GetMenuBar()) {
    // A menu bar has to be detached before it is deleted, or the frame would keep a dangling
    // pointer. Detaching does not delete it, hence the explicit delete.
    SetMenuBar(nullptr);
    delete old;
  }
  m_pMenuBar = new wxMenuBar();

  auto* file = new wxMenu();
  file->Append(ID_LOAD_IMAGES, _("&Loading Image...\tCtrl+O"), _("Loading Images"));
  file->AppendSeparator();
  file->Append(ID_IMPORT_PANO, _("&Import Panoramic Image...\tCtrl+I"), _("Import panoramic image"));
  file->AppendSeparator();
  file->Append(ID_SAVE_PANO, _("&Save Panoramic Image...\tCtrl+S"), _("Save panoramic image"));
  file->Append(ID_PUBLISH, _("Pu&blish...\tCtrl+B"), _("Publish"));
  file->AppendSeparator();
  file->Append(ID_EXIT, _("E&xit\tCtrl+Q"), _("Exit"));
  m_pMenuBar->Append(file, _("&File"));

  auto* stitch = new wxMenu();
  stitch->Append(ID_SAVE_PARAMS, _("&Save  Parameters...\tCtrl+W"), _("Save  parameters"));
  stitch->Append(ID_MANAGE_PARAMS, _("&Manage  Parameters..."), _("Manage  parameters"));
  stitch->AppendSeparator();
  stitch->Append(ID_CREATE_PANORAMA, _("C&reate Panorama\tCtrl+F5"), _("Create Panorama"));
  auto* used = new wxMenu();
  used->Append(ID_LAST_PARAMETER, _("Last Parameter"), wxEmptyString);
  used->AppendSeparator();
  // The submenu entry itself carries ID_STITCH_WITH_PARAMS, so disabling that id greys the whole
  // submenu along with the tool.
  stitch->Append(ID_STITCH_WITH_PARAMS, _("Stitch With &Used Parameters"), used,
                 _("Stitch with Used parameters"));
  stitch->Enable(ID_CREATE_PANORAMA, false);
  m_pMenuBar->Append(stitch, _("&Stitch"));

  auto* view = new wxMenu();
  view->Append(ID_ZOOM_IN, _("Zoom &In\tCtrl++"), _("Zoom In"));
  view->Append(ID_ZOOM_OUT, _("Zoom &Out\tCtrl+-"), _("Zoom Out"));
  view->Append(ID_ZOOM_FIT, _("&Best Fit\tCtrl+0"), _("Best Fit"));
  m_pMenuBar->Append(view, _("&View"));

  auto* tools = new wxMenu();
  auto* language = new wxMenu();
  language->Append(ID_LANGUAGE_DEFAULT, _("System Default"), _("System Default"));
  language->AppendSeparator();
  tools->Append(ID_LANGUAGE, _("&Language"), language, wxEmptyString);
  m_pMenuBar->Append(tools, _("&Tools"));

  auto* help = new wxMenu();
  help->Append(ID_HELP, _("&Quillmere Help...\tF1"), _("Quillmere Help"));
  help->Append(ID_FEEDBACK, _("F&eedback"), _("FeedBack"));
  help->AppendSeparator();
  help->Append(ID_CHECK_UPDATE, _("&Check for Update..."), _("Check for Update"));
  help->AppendSeparator();
  help->Append(ID_ABOUT, _("&About..."), _("About"));
  // The host is joined on at run time, outside the translated text, which therefore ends with the
  // opening bracket.
  help->Append(ID_WEBSITE, _("&Website(") + WebHost() + ")", WebHost());
  m_pMenuBar->Append(help, _("&Help"));

  // Enable() looks the id up in the menus attached to the bar, so this loop has to follow the last
  // Append. These commands start off, as Create Panorama does above.
  for (int id : {ID_SAVE_PANO, ID_PUBLISH, ID_SAVE_PARAMS, ID_STITCH_WITH_PARAMS, ID_ZOOM_IN,
                 ID_ZOOM_OUT, ID_ZOOM_FIT})
    m_pMenuBar->Enable(id, false);
  SetMenuBar(m_pMenuBar);
}

void CVelmoraFrame::CreateToolBar() {
  // wxFrame::CreateToolBar insists on a frame without a tool bar, so the pointer is cleared first.
  SetToolBar(nullptr);
  // The class name is needed: this class's own CreateToolBar() hides the base function that takes
  // arguments.
  m_pToolBar = wxFrame::CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT | wxTB_DOCKABLE, ID_TOOLBAR,
                                      "toolbar");
  m_pToolBar->SetToolBitmapSize(wxSize(32, 32));
  for (const ToolSpec& t : kTools) {
    m_pToolBar->AddTool(t.id, wxEmptyString, t.normal(), t.disabled(), wxITEM_NORMAL,
                        _(t.shortHelp), _(t.longHelp), nullptr);
    if (t.separatorAfter) m_pToolBar->AddSeparator();
  }
  // Of the eight tools, these five start disabled. Load, Import and Help stay on because they need
  // no project.
  for (int id : {ID_CREATE_PANORAMA, ID_SAVE_PANO, ID_PUBLISH, ID_SAVE_PARAMS,
                 ID_STITCH_WITH_PARAMS})
    m_pToolBar->EnableTool(id, false);
  // Tools added to the bar take effect only once Realize() has run.
  m_pToolBar->Realize();
  m_pToolBar->SetRows(1);
}

void CVelmoraFrame::CreateWorkerThreads() {
  m_pLoadThread = new CLoadImageThread();
  m_pLoadThread->Start(false);
  m_pProgressThread = new ProgressThrdExt(this);
  // Set before Start, so the new thread cannot read or change the value at the same time.
  m_pProgressThread->m_dAccumulated = 0;
  m_pProgressThread->Start(true);
}

void CVelmoraFrame::StopWorkerThreads() {
  // Deleting a worker stops it and joins its thread.
  delete m_pLoadThread;
  // The null pointer makes a second call harmless, and OpenProgressDialog tests the progress
  // worker's pointer before using it.
  m_pLoadThread = nullptr;
  delete m_pProgressThread;
  m_pProgressThread = nullptr;
}

void CVelmoraFrame::ShowReadyStatus() { SetStatusText(_("Ready"), 0); }

void CVelmoraFrame::EnablePanels(bool thumbnails, bool editor, bool preview) {
  m_pStitchImagePanel->Enable(thumbnails);
  m_pCPEditorPanel->Enable(editor);
  m_pPreviewPanel->Enable(preview);
}

// Both checks matter, since not every command has both forms. ID_MANAGE_PARAMS has only a menu
// item, so hasTool is false and the bar is left alone; ID_SAVE_PANO passes both tests and changes
// in both places. An id found in neither is ignored.
void CVelmoraFrame::EnableCommand(int id, bool enable) {
  if (m_pToolBar && hasTool(id)) m_pToolBar->EnableTool(id, enable);
  if (m_pMenuBar && m_pMenuBar->FindItem(id)) m_pMenuBar->Enable(id, enable);
}

// The frame keeps the dialog in m_pProgressDlg, and the next call closes it, so a caller must not
// hold the returned pointer beyond that or delete it.
wxProgressDialog* CVelmoraFrame::OpenProgressDialog(const wxString& message, JobKind job) {
  CloseProgressDialog();
  m_pProgressDlg = ui::CreatePanoProgressDialog(message, this);
  m_stitchBar = false;
  m_progressLog.Restart();
  if (m_pProgressThread) {
    // Reset before Resume, so the worker goes on from zero and not from what the previous dialog
    // had reached.
    m_pProgressThread->m_dAccumulated = 0;
    m_pProgressThread->Resume();
  }
  // With the default Idle the status bar keeps its text; Stitch, Save and Publish put the dialog's
  // message to use there.
  if (job != JobKind::Idle) ShowJobStatus(job, message);
  return m_pProgressDlg;
}
