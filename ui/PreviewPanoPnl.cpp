/*
 * Lays out the page, keeps the zoom slider and the flat canvas in step, and turns the panorama
 * between sphere and cube strip on a background thread. Zoom runs both ways: the slider and
 * buttons set the canvas scale, and the canvas reports its own zooming back to the slider. A
 * conversion opens the progress dialog and starts a tracked job; progress, result and end come
 * back as qvCommonEvent codes to OnCommonEvent, which updates the dialog, puts the result into the
 * PanoImage and shows it again. The PanoImage is borrowed and may be dropped while a job runs, so
 * the handlers check it before use.
 */
#include "ui/PreviewPanoPnl.h"

#include <chrono>
#include <cmath>
#include <thread>

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/progdlg.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statline.h>

#include "photos/PanoImage.h"
#include "shell/ProgressLog.h"
#include "shell/ProgressThrdExt.h"
#include "shell/events/qvCommonEvent.h"
#include "shell/events/wxImageZoomEvent.h"
#include "embedded/panel_toggle_disabled_png.h"
#include "embedded/panel_toggle_png.h"
#include "embedded/sphere_cube_disabled_png.h"
#include "embedded/sphere_cube_png.h"
#include "embedded/zoom_fit_disabled_png.h"
#include "embedded/zoom_fit_png.h"
#include "embedded/zoom_in_disabled_png.h"
#include "embedded/zoom_in_png.h"
#include "embedded/zoom_out_disabled_png.h"
#include "embedded/zoom_out_png.h"
#include "publish/CConvertJob.h"
#include "ui/Canvas2DPrePano.h"
#include "ui/EmbeddedImage.h"
#include "ui/FlatBitmapButton.h"
#include "ui/viewer/PanoKind.h"
#include "ui/viewer/panoInteractiveCanvas.h"

wxIMPLEMENT_DYNAMIC_CLASS(PreviewPanoPnl, wxPanel);

namespace {
const wxString kDots = "..............................................";
}  // namespace

// wxIMPLEMENT_DYNAMIC_CLASS makes objects through this constructor. Create must follow: until then
// the control pointers are null.
PreviewPanoPnl::PreviewPanoPnl() = default;

PreviewPanoPnl::PreviewPanoPnl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                               const wxSize& size, long style) {
  StartProgressThread();
  Create(parent, id, pos, size, style);
}

PreviewPanoPnl::~PreviewPanoPnl() {
  // A conversion still posts to this page; it ends at its next progress report once cancelled.
  if (m_pProgressThread) m_pProgressThread->Cancel();
  while (m_jobs.Any()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The job was handed this pointer, so it is deleted only after the wait above has seen the last
  // job end.
  delete m_pProgressThread;
  if (m_pProgressDlg) m_pProgressDlg->Destroy();
}

void PreviewPanoPnl::StartProgressThread() {
  m_bLeftShown = true;
  m_pProgressThread = new ProgressThrdExt(this);
  m_pProgressThread->Start(true);
}

bool PreviewPanoPnl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                            const wxSize& size, long style) {
  // Two-step construction arrives here without a thread. The full constructor has already started
  // one, and a second would overwrite its pointer and leak it.
  if (!m_pProgressThread) StartProgressThread();
  // On failure no control has been made yet, so methods that use the controls must not be called
  // afterwards.
  if (!wxPanel::Create(parent, id, pos, size, style, "panel")) return false;
  CreateControls();
  if (GetSizer()) GetSizer()->SetSizeHints(this);
  Centre();

  Bind(wxEVT_BUTTON, &PreviewPanoPnl::OnToggleLeftPanel, this, ID_LEFT_HALF);
  // These four share one handler, which tells them apart by their id.
  for (int button : {ID_ZOOM_IN, ID_ZOOM_OUT, ID_BEST_FIT, ID_CONVERT})
    Bind(wxEVT_BUTTON, &PreviewPanoPnl::OnButton, this, button);
  // wxWidgets sends each kind of slider movement as its own event type. THUMBTRACK is the one that
  // makes the canvas follow while the thumb is still being dragged.
  for (const auto& type : {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP,
                           wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN,
                           wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE,
                           wxEVT_SCROLL_CHANGED})
    Bind(type, &PreviewPanoPnl::OnZoomSlider, this, ID_ZOOM_SLIDER);
  Bind(qvEVT_IMAGE_ZOOM, &PreviewPanoPnl::OnCanvasZoom, this, ID_CANVAS);
  Bind(qvEVT_COMMON, &PreviewPanoPnl::OnCommonEvent, this);
  return true;
}

void PreviewPanoPnl::CreateControls() {
  auto* page = new wxBoxSizer(wxVERTICAL);
  SetSizer(page);

  auto* controls = new wxBoxSizer(wxHORIZONTAL);
  page->Add(controls, 0, wxEXPAND);
  auto* leftGroup = new wxBoxSizer(wxHORIZONTAL);
  auto* rightGroup = new wxBoxSizer(wxHORIZONTAL);
  // The weights 3 and 2 are those of the two halves below, so each group of buttons sits roughly
  // over its half: about 600 and 400 pixels in a page 1000 wide.
  controls->Add(leftGroup, 3, wxEXPAND);
  controls->Add(rightGroup, 2, wxEXPAND);

  auto line = [this](wxSizer* sizer) {
    sizer->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxSize(1, -1), wxLI_VERTICAL,
                                "staticLine"),
               0, wxEXPAND | wxALL, 5);
  };
  auto button = [this](wxSizer* sizer, int id, const wxBitmap& normal, const wxBitmap& disabled,
                       const wxString& tip, long style) {
    auto* b = new FlatBitmapButton(this, id, normal, disabled, wxDefaultPosition, wxDefaultSize,
                                   style);
    b->SetToolTip(tip);
    sizer->Add(b, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    return b;
  };
  // The left-half and conversion buttons do not repeat: a held conversion button would start
  // one conversion after another.
  line(leftGroup);
  m_pLeftButton = button(leftGroup, ID_LEFT_HALF, VELMORA_EMBEDDED_BITMAP(panel_toggle_png),
                         VELMORA_EMBEDDED_BITMAP(panel_toggle_disabled_png),
                         _("Extend/Hide the left panel"), 0);
  line(leftGroup);
  m_pConvertButton = button(leftGroup, ID_CONVERT, VELMORA_EMBEDDED_BITMAP(sphere_cube_png),
                            VELMORA_EMBEDDED_BITMAP(sphere_cube_disabled_png),
                            _("Spherical/Cube conversion"), 0);
  // There is nothing to convert until SetPanoImage brings an image.
  m_pConvertButton->Enable(false);

  m_pZoomOut = button(rightGroup, ID_ZOOM_OUT, VELMORA_EMBEDDED_BITMAP(zoom_out_png),
                      VELMORA_EMBEDDED_BITMAP(zoom_out_disabled_png), _("Zoom out the panorama"),
                      FLAT_BUTTON_REPEAT);
  // The slider counts whole percent, 100 being scale 1.0, and takes its ends from the canvas's own
  // wheel limits so that both cover the same range.
  m_pZoomSlider = new wxSlider(this, ID_ZOOM_SLIDER, 100, Canvas2DBase::kMinWheelPercent,
                               Canvas2DBase::kMaxWheelPercent, wxDefaultPosition, wxDefaultSize,
                               wxSL_HORIZONTAL, wxDefaultValidator, "slider");
  rightGroup->Add(m_pZoomSlider, 1, wxEXPAND | wxALL, 5);
  m_pZoomIn = button(rightGroup, ID_ZOOM_IN, VELMORA_EMBEDDED_BITMAP(zoom_in_png),
                     VELMORA_EMBEDDED_BITMAP(zoom_in_disabled_png), _("Zoom in the panorama"),
                     FLAT_BUTTON_REPEAT);
  m_pBestFit = button(rightGroup, ID_BEST_FIT, VELMORA_EMBEDDED_BITMAP(zoom_fit_png),
                      VELMORA_EMBEDDED_BITMAP(zoom_fit_disabled_png),
                      _("Show the panorama in bestfit"), 0);

  // Kept as a member because ShowLeftPanel later hides the left half through it.
  m_pLowerSizer = new wxBoxSizer(wxHORIZONTAL);
  page->Add(m_pLowerSizer, 1, wxEXPAND);
  m_pLeftHalf = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
  m_pRightHalf = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                             wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
  m_pLowerSizer->Add(m_pLeftHalf, 3, wxEXPAND);
  m_pLowerSizer->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxSize(1, -1),
                                      wxLI_VERTICAL, "staticLine"),
                     0, wxEXPAND);
  m_pLowerSizer->Add(m_pRightHalf, 2, wxEXPAND);

  auto* leftSizer = new wxBoxSizer(wxHORIZONTAL);
  m_pCanvas2D = new Canvas2DPrePano(m_pLeftHalf, ID_CANVAS);
  leftSizer->Add(m_pCanvas2D, 1, wxEXPAND);
  m_pLeftHalf->SetSizer(leftSizer);

  auto* rightSizer = new wxBoxSizer(wxHORIZONTAL);
  m_pViewer = new panoInteractiveCanvas(m_pRightHalf, nullptr, wxID_ANY, wxDefaultPosition,
                                        GetClientSize());
  rightSizer->Add(m_pViewer, 1, wxEXPAND);
  m_pRightHalf->SetSizer(rightSizer);
}

// A null image only disables the conversion button and forgets the old pointer; the picture on
// show stays until ClearPanorama removes it.
void PreviewPanoPnl::SetPanoImage(PanoImage* image) {
  m_pPanoImage = image;
  m_pConvertButton->Enable(image != nullptr);
  if (!image) return;
  // Another panorama: the direction and zoom of the one before may look at nothing in it.
  m_pViewer->ResetView();
  // Holding the shared pointer here keeps the picture alive for the whole of ShowImage, which
  // takes it by reference.
  std::shared_ptr<wxImage> picture = image->getImage();
  if (picture && picture->IsOk()) ShowImage(*picture, image->getKind());
}

void PreviewPanoPnl::ShowImage(const wxImage& image, int kind) {
  m_pViewer->SetPanorama(image, ShownPanoKind(kind, image.GetWidth(), image.GetHeight()));
  m_pViewer->SetFocus();
  // The canvas shares the project's picture when it is the one shown, so no copy is made.
  std::shared_ptr<wxImage> shared;
  if (m_pPanoImage) shared = m_pPanoImage->getImage();
  // The test compares addresses, not pixels. An image that is not the project's own object gets a
  // new wxImage, so the canvas does not depend on how long the caller's object lives; wxImage
  // copies share their pixel data by reference count.
  if (!shared || shared.get() != &image) shared = std::make_shared<wxImage>(image);
  m_pCanvas2D->SetImage(shared);
  m_pCanvas2D->FitToWindow(true);
  m_pCanvas2D->Refresh();
}

void PreviewPanoPnl::ClearPanorama() {
  // Clearing the pointer does not stop a running conversion. Its result is dropped when it
  // arrives, because TakeConvertedImage finds no panorama to put it in.
  m_pPanoImage = nullptr;
  m_pConvertButton->Enable(false);
  m_pViewer->DeleteTextures();
  m_pViewer->Refresh();
  m_pCanvas2D->Clear();
  m_pCanvas2D->Refresh();
}

void PreviewPanoPnl::ShowLeftPanel(bool show) {
  // A sizer's Show does not rearrange anything by itself, so Layout must follow; the right half
  // then takes the freed width.
  m_pLowerSizer->Show(m_pLeftHalf, show, false);
  Layout();
}

void PreviewPanoPnl::OnToggleLeftPanel(wxCommandEvent&) {
  m_bLeftShown = !m_bLeftShown;
  ShowLeftPanel(m_bLeftShown);
}

void PreviewPanoPnl::OnZoomSlider(wxScrollEvent&) {
  // Percent to factor: a slider value of 150 gives the scale 1.5.
  m_pCanvas2D->SetScale(m_pZoomSlider->GetValue() / 100.0, false);
}

void PreviewPanoPnl::OnCanvasZoom(wxImageZoomEvent& event) {
  // Fractions of a percent are cut off, so a scale of 0.337 shows as 33. Setting the value from
  // code raises no scroll event, so OnZoomSlider does not push this rounded figure back into the
  // canvas.
  m_pZoomSlider->SetValue(static_cast<int>(std::trunc(event.GetScale() * 100.0)));
}

void PreviewPanoPnl::SetZoomPercent(int percent) {
  m_pZoomSlider->SetValue(percent);
  m_pCanvas2D->SetScale(percent / 100.0, false);
}

void PreviewPanoPnl::OnButton(wxCommandEvent& event) {
  switch (event.GetId()) {
    case ID_ZOOM_IN:
      // One percentage point per event: from 100 the slider goes to 101 and the canvas to 1.01.
      // The button repeats while held, which makes the zoom continuous.
      SetZoomPercent(m_pZoomSlider->GetValue() + 1);
      break;
    case ID_ZOOM_OUT:
      SetZoomPercent(m_pZoomSlider->GetValue() - 1);
      break;
    case ID_BEST_FIT:
      m_pCanvas2D->FitToWindow(false);
      // The fit picks its own scale, so the slider is read back from the canvas afterwards; in the
      // other order it would show the old zoom.
      m_pZoomSlider->SetValue(static_cast<int>(std::trunc(m_pCanvas2D->GetScale() * 100.0)));
      break;
    case ID_CONVERT:
      StartConversion();
      break;
    default:
      break;
  }
}

void PreviewPanoPnl::StartConversion() {
  // Nothing to convert, or one conversion already on its way.
  if (!m_pPanoImage || m_pProgressDlg || m_jobs.Any()) return;
  std::shared_ptr<wxImage> picture = m_pPanoImage->getImage();
  if (!picture || !picture->IsOk()) return;
  m_progressLog.Restart();
  // The dialog must exist before the job starts: progress events are ignored while the pointer is
  // null, and the pointer also blocks a second conversion.
  m_pProgressDlg = new wxProgressDialog(
      _("Cubic & Sphere conversion"), _("Conversion progress ... ") + kDots, 100, this,
      wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_SMOOTH);
  m_pProgressThread->Resume();
  // The thread reads the picture it was handed, which stays alive with it even when the
  // result replaces the project's picture or the project drops it.
  const wxImage* source = picture.get();
  // The direction is not passed here. The event code that comes back says whether a cube strip or
  // a sphere was made, and the kind is recorded from that.
  if (!RunTrackedThread<CConvertJob>(m_jobs, picture, source, static_cast<wxEvtHandler*>(this),
                                     m_pProgressThread, false)) {
    wxLogError("The conversion thread could not be started.");
    // With no job running, no end or cancel event will arrive to close the dialog, so it is closed
    // here.
    CloseProgressDialog();
  }
}

void PreviewPanoPnl::TakeConvertedImage(qvCommonEvent& event, int kind) {
  // The payload is a raw pointer whose ownership passes to this method. Wrapping it before the
  // first return frees the image even when the panorama is gone.
  std::unique_ptr<wxImage> result(static_cast<wxImage*>(event.GetPayload()));
  // The project may have dropped the panorama while the conversion ran.
  if (!m_pPanoImage) return;
  // A result comes either as an image in memory or as the path of a file, and the image wins if
  // both are there. With neither, the panorama and its kind stay as they were.
  if (result) {
    // The ready flag is handed back unchanged: a conversion alters the picture, not that state.
    m_pPanoImage->setImage(std::move(result), m_pPanoImage->isReady());
  } else if (!event.GetString().empty()) {
    m_pPanoImage->setImageFile(event.GetString(), m_pPanoImage->isReady());
  } else {
    return;
  }
  m_pPanoImage->setKind(kind);
  // Read back from the panorama rather than kept from above: the picture may have come from a
  // file, and ShowImage shares the object when it is the panorama's own.
  std::shared_ptr<wxImage> picture = m_pPanoImage->getImage();
  if (picture && picture->IsOk()) ShowImage(*picture, kind);
}

void PreviewPanoPnl::OnCommonEvent(qvCommonEvent& event) {
  switch (event.GetCode()) {
    case qvEVENT_CUBE_MADE:
      TakeConvertedImage(event, PanoImage::KindCubeStrip);
      break;
    case qvEVENT_SPHERE_MADE:
      TakeConvertedImage(event, PanoImage::KindSpherical);
      break;
    // This code brings just a path, and the file is recorded as a cube strip.
    case qvEVENT_CONVERTED_FILE:
      if (m_pPanoImage) {
        m_pPanoImage->setImageFile(event.GetString(), m_pPanoImage->isReady());
        m_pPanoImage->setKind(PanoImage::KindCubeStrip);
        std::shared_ptr<wxImage> picture = m_pPanoImage->getImage();
        if (picture && picture->IsOk()) ShowImage(*picture, PanoImage::KindCubeStrip);
      }
      break;
    case qvEVENT_PROGRESS:
      UpdateConversionProgress(event);
      break;
    // The dialog goes away when the cancellation is reported, not when the user presses Cancel.
    case qvEVENT_PROGRESS_CANCEL:
      wxLogMessage("PreviewPanoPnl qvEVENT_PROGRESS_CANCEL");
      CloseProgressDialog();
      break;
    case qvEVENT_PROGRESS_OVER:
      wxLogMessage("PreviewPanoPnl qvEVENT_PROGRESS_OVER");
      CloseProgressDialog();
      break;
    default:
      // Codes for the frame (an open-folder request, a message) go on up.
      event.Skip();
      break;
  }
}

void PreviewPanoPnl::UpdateConversionProgress(qvCommonEvent& event) {
  // A report still queued when the dialog was closed ends here.
  if (!m_pProgressDlg) return;
  double x = event.GetRealValue();
  // The last half percent counts as done, since the cast below cuts off fractions: 99.6 becomes
  // 100 and lets the dialog hide itself, while 99.4 is shown as 99.
  if (100.0 - x < 0.5) x = 100.0;
  const bool goOn = m_pProgressDlg->Update(static_cast<int>(x));
  const std::string line = m_progressLog.Line(WholeBarStep(m_pProgressDlg->GetMessage().utf8_string()), x);
  if (!line.empty()) wxLogMessage("%s", wxString::FromUTF8(line));
  // Update returns false once Cancel was pressed. This only asks the job to stop; it ends at a
  // later progress report.
  if (!goOn) m_pProgressThread->Cancel();
}

void PreviewPanoPnl::CloseProgressDialog() {
  if (!m_pProgressDlg) return;
  m_pProgressDlg->Destroy();
  // Null marks the dialog as closed, so a repeated end event does nothing and StartConversion may
  // open a new one.
  m_pProgressDlg = nullptr;
}
