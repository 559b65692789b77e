/*
 * Keeps a photo canvas, a zoom slider and a row of buttons in step. The slider counts whole
 * percent while the canvas takes a factor, so values are divided or multiplied by 100 on each
 * crossing. Circle changes run both ways through one handler: those from the canvas go on to the
 * parent, the others are drawn on the canvas. Create has to succeed before the other methods are
 * used, because they call the canvas and slider without a null test.
 */
#include "ui/CropViewPnl.h"

#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/statline.h>

#include <algorithm>

#include "shell/events/CircleChangeEvent.h"
#include "shell/events/qvCommonEvent.h"
#include "shell/events/wxImageZoomEvent.h"
#include "embedded/circle_mode_disabled_png.h"
#include "embedded/circle_mode_png.h"
#include "embedded/image_mode_disabled_png.h"
#include "embedded/image_mode_png.h"
#include "embedded/zoom_fit_disabled_png.h"
#include "embedded/zoom_fit_png.h"
#include "embedded/zoom_in_disabled_png.h"
#include "embedded/zoom_in_png.h"
#include "embedded/zoom_out_disabled_png.h"
#include "embedded/zoom_out_png.h"
#include "stitch/LmqData.h"
#include "ui/Canvas2DCircleCrop.h"
#include "ui/EmbeddedImage.h"
#include "ui/FlatBitmapButton.h"

wxIMPLEMENT_DYNAMIC_CLASS(CropViewPnl, wxPanel);

CropViewPnl::CropViewPnl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                         long style) {
  Create(parent, id, pos, size, style);
}

bool CropViewPnl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                         long style) {
  if (!wxPanel::Create(parent, id, pos, size, style, "panel")) return false;
  CreateControls();
  // Has to follow CreateControls, which installs the sizer asked for its minimum size here.
  GetSizer()->SetSizeHints(this);
  const wxEventTypeTag<wxScrollEvent> scrolls[] = {
      wxEVT_SCROLL_TOP,      wxEVT_SCROLL_BOTTOM,     wxEVT_SCROLL_LINEUP,
      wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP,     wxEVT_SCROLL_PAGEDOWN,
      wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED};
  // Each kind of slider movement has its own event type, so all nine are bound to the one handler;
  // a kind left out would move the slider without scaling the picture.
  for (const auto& type : scrolls) Bind(type, &CropViewPnl::OnSlider, this, ID_SLIDER);
  for (int button : {ID_MODE, ID_ZOOM_IN, ID_BEST_FIT, ID_ZOOM_OUT})
    Bind(wxEVT_BUTTON, &CropViewPnl::OnButton, this, button);
  Bind(qvEVT_IMAGE_ZOOM, &CropViewPnl::OnCanvasZoom, this, ID_CANVAS);
  // Bound without an id, because changes from the canvas and from other senders both arrive here
  // and OnCircleChange tells them apart.
  Bind(qvEVT_CIRCLE_CHANGE, &CropViewPnl::OnCircleChange, this);
  Bind(qvEVT_COMMON, &CropViewPnl::OnCommonEvent, this);
  return true;
}

void CropViewPnl::CreateControls() {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* group = new wxStaticBoxSizer(wxVERTICAL, this, _("Crop View"));
  top->Add(group, 3, wxEXPAND | wxALL, 5);
  // The controls are children of the static box, not of the panel. Their button and scroll events
  // still reach the handlers bound on the panel, since command events travel up through the
  // parents.
  wxWindow* box = group->GetStaticBox();

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  group->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
  m_modeButton = new FlatBitmapButton(box, ID_MODE, VELMORA_EMBEDDED_BITMAP(image_mode_png),
                                      VELMORA_EMBEDDED_BITMAP(image_mode_disabled_png));
  m_modeButton->SetToolTip(_("Moving the image mode"));
  row->Add(m_modeButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  row->Add(new wxStaticLine(box, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL), 0,
           wxEXPAND | wxALL, 5);
  // With the repeat style a held button keeps sending clicks, and each click changes the zoom by
  // one percent. The zoom-in button works the same way.
  m_zoomOutButton = new FlatBitmapButton(box, ID_ZOOM_OUT, VELMORA_EMBEDDED_BITMAP(zoom_out_png),
                                         VELMORA_EMBEDDED_BITMAP(zoom_out_disabled_png),
                                         wxDefaultPosition, wxDefaultSize, FLAT_BUTTON_REPEAT);
  m_zoomOutButton->SetToolTip(_("Zoom out"));
  row->Add(m_zoomOutButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  m_slider = new wxSlider(box, ID_SLIDER, 100, kMinZoom, kMaxZoom, wxDefaultPosition,
                          wxDefaultSize, wxSL_HORIZONTAL, wxDefaultValidator, "slider");
  row->Add(m_slider, 1, wxEXPAND | wxALL, 5);
  m_zoomInButton = new FlatBitmapButton(box, ID_ZOOM_IN, VELMORA_EMBEDDED_BITMAP(zoom_in_png),
                                        VELMORA_EMBEDDED_BITMAP(zoom_in_disabled_png),
                                        wxDefaultPosition, wxDefaultSize, FLAT_BUTTON_REPEAT);
  m_zoomInButton->SetToolTip(_("Zoom in"));
  row->Add(m_zoomInButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  m_bestFitButton = new FlatBitmapButton(box, ID_BEST_FIT, VELMORA_EMBEDDED_BITMAP(zoom_fit_png),
                                         VELMORA_EMBEDDED_BITMAP(zoom_fit_disabled_png));
  m_bestFitButton->SetToolTip(_("Show in bestfit"));
  row->Add(m_bestFitButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

  group->Add(new wxBoxSizer(wxVERTICAL), 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
  auto* canvasBox = new wxBoxSizer(wxVERTICAL);
  group->Add(canvasBox, 3, wxEXPAND | wxALL, 1);
  m_canvas = new Canvas2DCircleCrop(box, ID_CANVAS);
  canvasBox->Add(m_canvas, 3, wxEXPAND | wxLEFT | wxRIGHT, 5);
  SetSizer(top);
}

void CropViewPnl::ClearImage() { m_canvas->Clear(); }

// Either lets the canvas choose a scale that fits the window or applies the scale it already has
// to the new picture. The slider is not touched here; it follows when the canvas reports a zoom
// through OnCanvasZoom.
void CropViewPnl::SetImage(OriginalImage* image, bool fit) {
  m_canvas->SetImage(image);
  if (fit)
    m_canvas->FitToWindow(true);
  else
    m_canvas->SetScale(m_canvas->GetScale(), true);
}

// Brings the tooltip, the button's pictures and the canvas mode in line with m_imageMode, so it
// has to run after each change of that flag. The button shows the mode that is active, not the one
// a click would switch to.
void CropViewPnl::ShowModeLook() {
  if (m_imageMode) {
    m_modeButton->SetToolTip(_("Moving the image mode"));
    m_modeButton->SetBitmaps(VELMORA_EMBEDDED_BITMAP(image_mode_png),
                             VELMORA_EMBEDDED_BITMAP(image_mode_disabled_png));
  } else {
    m_modeButton->SetToolTip(_("Change the center of the circle mode"));
    m_modeButton->SetBitmaps(VELMORA_EMBEDDED_BITMAP(circle_mode_png),
                             VELMORA_EMBEDDED_BITMAP(circle_mode_disabled_png));
  }
  m_canvas->SetMode(m_imageMode ? Canvas2DCircleCrop::kImageMode : Canvas2DCircleCrop::kCircleMode);
}

// Types 2 and 5 show the circle and start in circle mode, so a drag works on the circle at once.
// Types 0 and 3 hide it and stay in image mode. Other values only reset the mode to image, leaving
// the circle's visibility and the button as they were.
void CropViewPnl::SetImageType(int type) {
  m_imageMode = true;
  if (type == 2 || type == 5) {
    m_canvas->ShowCircle(true);
    m_imageMode = false;
    m_modeButton->Enable();
  } else if (type == 0 || type == 3) {
    m_canvas->ShowCircle(false);
    m_modeButton->Enable();
  }
  ShowModeLook();
}

void CropViewPnl::SetCircle(double centerX, double centerY, double radius, int type) {
  // Set before the type, so that the canvas already holds the new circle when SetImageType shows
  // it.
  m_canvas->SetCircle(centerX, centerY, radius);
  SetImageType(type);
}

// Sets slider and canvas from one clamped value, so they cannot drift apart. At 400 percent a
// zoom-in click asks for 401, which is cut back to 400 and gives the canvas a factor of 4.0.
void CropViewPnl::ZoomTo(int percent) {
  // The slider's range bounds the buttons too.
  percent = std::max(kMinZoom, std::min(kMaxZoom, percent));
  m_slider->SetValue(percent);
  m_canvas->SetScale(percent / 100.0, false);
}

void CropViewPnl::OnButton(wxCommandEvent& event) {
  switch (event.GetId()) {
    case ID_MODE:
      // The button stays enabled for types 0 and 3, so a click while no circle is shown is dropped
      // here; otherwise the panel would enter circle mode with nothing to move.
      if (!m_canvas->IsCircleShown()) return;
      m_imageMode = !m_imageMode;
      ShowModeLook();
      break;
    case ID_ZOOM_IN: ZoomTo(m_slider->GetValue() + 1); break;
    case ID_ZOOM_OUT: ZoomTo(m_slider->GetValue() - 1); break;
    case ID_BEST_FIT:
      m_canvas->FitToWindow(false);
      // The canvas chose the scale, so the slider reads it back, cut to whole percent: 0.567 shows
      // as 56 while the canvas keeps 0.567. The next zoom-in click then sets 57 percent.
      m_slider->SetValue(static_cast<int>(m_canvas->GetScale() * 100));
      break;
    default: break;
  }
}

void CropViewPnl::OnSlider(wxScrollEvent& event) {
  m_canvas->SetScale(event.GetPosition() / 100.0, false);
}

void CropViewPnl::OnCanvasZoom(wxImageZoomEvent& event) {
  // Only the slider moves, because the canvas is the one reporting the scale. The fraction is cut
  // off, so 1.259 shows as 125.
  m_slider->SetValue(static_cast<int>(event.GetScale() * 100));
}

// Cuts the circle to whole pixels in both directions, so a centre of 812.7 is passed on as 812.
// Only changes from the canvas are sent to the parent; a change from elsewhere is just drawn,
// which keeps it from bouncing back to its sender.
void CropViewPnl::OnCircleChange(CircleChangeEvent& event) {
  const int x = static_cast<int>(event.GetCenterX());
  const int y = static_cast<int>(event.GetCenterY());
  const int r = static_cast<int>(event.GetRadius());
  if (event.GetId() == ID_CANVAS) {
    CircleChangeEvent out(GetId());
    out.SetEventObject(this);
    out.SetValid(true);
    out.SetCircle(x, y, r);
    // Posting queues a copy, so the local event may go out of scope, and the parent handles it
    // later from the event loop.
    if (GetParent()) wxPostEvent(GetParent()->GetEventHandler(), out);
    return;
  }
  m_canvas->SetCircle(x, y, r);
}

void CropViewPnl::OnCommonEvent(qvCommonEvent& event) {
  if (event.GetCode() != qvEVENT_IMAGE_CHANGED) return;
  // The event's string selects the photo. If there is no photo data or the lookup finds nothing,
  // the current picture stays.
  OriginalImage* image = g_lmqData ? g_lmqData->FindImage(event.GetString()) : nullptr;
  if (image) SetImage(image, true);
}
