/*
 * Lets the user set a circle's centre and radius by number or by buttons. The three text fields
 * are themselves the stored circle: each handler reads them, limits the new value by the image
 * size and the remembered image type, writes it back and posts a CircleChangeEvent to the parent.
 * In the other direction, circle and image events received by the panel overwrite the fields
 * without sending anything on, so the two directions don't feed each other.
 */
#include "ui/CircleAdjustPnl.h"

#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include <algorithm>
#include <cmath>

#include "photos/OriginalImage.h"
#include "shell/events/CircleChangeEvent.h"
#include "shell/events/qvCommonEvent.h"
#include "embedded/center_down_disabled_png.h"
#include "embedded/center_down_png.h"
#include "embedded/center_left_disabled_png.h"
#include "embedded/center_left_png.h"
#include "embedded/center_right_disabled_png.h"
#include "embedded/center_right_png.h"
#include "embedded/center_up_disabled_png.h"
#include "embedded/center_up_png.h"
#include "embedded/radius_decrease_disabled_png.h"
#include "embedded/radius_decrease_png.h"
#include "embedded/radius_increase_disabled_png.h"
#include "embedded/radius_increase_png.h"
#include "stitch/LmqData.h"
#include "ui/DigitValidator.h"
#include "ui/EmbeddedImage.h"
#include "ui/FlatBitmapButton.h"

namespace {
// The lens detection's circle event carries no type when it has none to report.
constexpr int kNoImageType = 7;
// For these types the arrow and increase buttons keep the whole circle within the photo; for
// others the arrows hold only the centre inside.
bool KeepsCircleInside(int type) { return type == 2 || type == 6; }
}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(CircleAdjustPnl, wxPanel);

CircleAdjustPnl::CircleAdjustPnl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                 const wxSize& size, long style) {
  Create(parent, id, pos, size, style);
}

bool CircleAdjustPnl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                             const wxSize& size, long style) {
  if (!wxPanel::Create(parent, id, pos, size, style, "panel")) return false;
  CreateControls();
  // Needs the sizer that CreateControls installs, so the order of these two calls matters.
  GetSizer()->SetSizeHints(this);
  // Command events travel up from the controls through the static box, so binding on the panel
  // with an id is enough.
  for (int button : {ID_CENTER_UP, ID_CENTER_DOWN, ID_CENTER_LEFT, ID_CENTER_RIGHT})
    Bind(wxEVT_BUTTON, &CircleAdjustPnl::OnMoveCenter, this, button);
  for (int button : {ID_RADIUS_DECREASE, ID_RADIUS_INCREASE})
    Bind(wxEVT_BUTTON, &CircleAdjustPnl::OnRadiusButton, this, button);
  Bind(wxEVT_TEXT_ENTER, &CircleAdjustPnl::OnCenterEnter, this, ID_CENTER_X);
  Bind(wxEVT_TEXT_ENTER, &CircleAdjustPnl::OnCenterEnter, this, ID_CENTER_Y);
  Bind(wxEVT_TEXT_ENTER, &CircleAdjustPnl::OnRadiusEnter, this, ID_RADIUS);
  Bind(qvEVT_CIRCLE_CHANGE, &CircleAdjustPnl::OnCircleChange, this);
  Bind(qvEVT_COMMON, &CircleAdjustPnl::OnCommonEvent, this);
  return true;
}

void CircleAdjustPnl::CreateControls() {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* group = new wxStaticBoxSizer(wxVERTICAL, this, _("Crop Region Setting "));
  top->Add(group, 0, wxEXPAND | wxALL, 5);
  wxWindow* box = group->GetStaticBox();

  group->Add(new wxBoxSizer(wxHORIZONTAL), 0, wxEXPAND | wxTOP, 5);
  auto* middle = new wxBoxSizer(wxHORIZONTAL);
  group->Add(middle, 0, wxEXPAND, 0);

  auto* labels = new wxFlexGridSizer(2);
  middle->Add(labels, 0, wxEXPAND | wxALL, 5);
  // The text controls clone the validator they are given, so one local object can serve all three
  // fields.
  wxTextValidator digits(wxFILTER_INCLUDE_CHAR_LIST);
  digits.SetCharIncludes("0123456789");
  auto field = [&](const wxString& label, int id) {
    labels->Add(new wxStaticText(box, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // Without wxTE_PROCESS_ENTER the control would send no wxEVT_TEXT_ENTER and the Enter handlers
    // would not run.
    auto* text = new wxTextCtrl(box, id, wxEmptyString, wxDefaultPosition, wxSize(70, -1),
                                wxTE_PROCESS_ENTER, digits, "text");
    labels->Add(text, 0, wxEXPAND | wxBOTTOM, 5);
    DigitValidator::Connect(text, this);
    return text;
  };
  m_centerX = field(_("Center X:"), ID_CENTER_X);
  m_centerY = field(_("Center Y:"), ID_CENTER_Y);
  m_radius = field(_("Radius:"), ID_RADIUS);

  auto* pad = new wxBoxSizer(wxVERTICAL);
  middle->Add(pad, 0, wxEXPAND | wxALL, 5);
  // Cells fill row by row, so the order of the calls below sets the layout: the blanks push the
  // four arrows into a cross, and the last row holds the two radius buttons.
  auto* grid = new wxGridSizer(4, 3, 0, 0);
  pad->Add(grid, 0, wxEXPAND, 0);
  auto button = [&](int id, const wxBitmap& normal, const wxBitmap& disabled, const wxString& name,
                    const wxString& tip) {
    auto* b = new FlatBitmapButton(box, id, normal, disabled, wxDefaultPosition, wxDefaultSize,
                                   FLAT_BUTTON_REPEAT, name);
    b->SetToolTip(tip);
    grid->Add(b, 0, wxALIGN_CENTER, 0);
  };
  auto blank = [&](int size = 0) { grid->Add(size, size, 0, wxALIGN_CENTER | wxALL, 5); };
  blank();
  button(ID_CENTER_UP, VELMORA_EMBEDDED_BITMAP(center_up_png),
         VELMORA_EMBEDDED_BITMAP(center_up_disabled_png), "Center Up", _("Move up the circle center."));
  blank();
  button(ID_CENTER_LEFT, VELMORA_EMBEDDED_BITMAP(center_left_png),
         VELMORA_EMBEDDED_BITMAP(center_left_disabled_png), "Center Left",
         _("Move left the circle center."));
  blank();
  button(ID_CENTER_RIGHT, VELMORA_EMBEDDED_BITMAP(center_right_png),
         VELMORA_EMBEDDED_BITMAP(center_right_disabled_png), "Center Right",
         _("Move right the circle center."));
  blank();
  button(ID_CENTER_DOWN, VELMORA_EMBEDDED_BITMAP(center_down_png),
         VELMORA_EMBEDDED_BITMAP(center_down_disabled_png), "Center Down",
         _("Move down the circle center."));
  blank();
  button(ID_RADIUS_DECREASE, VELMORA_EMBEDDED_BITMAP(radius_decrease_png),
         VELMORA_EMBEDDED_BITMAP(radius_decrease_disabled_png), "Decrease radius",
         _("Decrease the radius of the circle."));
  blank(5);
  button(ID_RADIUS_INCREASE, VELMORA_EMBEDDED_BITMAP(radius_increase_png),
         VELMORA_EMBEDDED_BITMAP(radius_increase_disabled_png), "Increase radius",
         _("Increasing the radius of the circle."));

  auto* checkRow = new wxBoxSizer(wxHORIZONTAL);
  group->Add(checkRow, 0, wxEXPAND, 0);
  m_applyToAll = new wxCheckBox(box, wxID_ANY, _("Apply to All"), wxDefaultPosition,
                                wxDefaultSize, 0, wxDefaultValidator, "check");
  m_applyToAll->SetToolTip(_("Applay this setting to all images."));
  m_applyToAll->SetValue(true);
  checkRow->Add(m_applyToAll, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizer(top);
}

// Types 0 and 3 disable the panel, 2 and 5 enable it, and others leave its state alone. Any type
// except a negative one or kNoImageType is remembered for the limits, even when the panel is
// disabled.
void CircleAdjustPnl::ShowByImageType(int type) {
  if (type == 0 || type == 3) Enable(false);
  else if (type == 2 || type == 5) Enable(true);
  if (type >= 0 && type != kNoImageType) m_imageType = type;
}

bool CircleAdjustPnl::IsApplyToAll() const { return m_applyToAll->GetValue(); }

int CircleAdjustPnl::Read(const wxTextCtrl* field) {
  long value = 0;
  // The whole text must be a number: an empty field or "12a" counts as 0.
  return field->GetValue().ToCLong(&value, 10) ? static_cast<int>(value) : 0;
}

void CircleAdjustPnl::Write(wxTextCtrl* field, int value) {
  // ChangeValue, unlike SetValue, sends no text event, so filling a field from code isn't taken
  // for typing.
  field->ChangeValue(wxString::Format("%d", value));
}

void CircleAdjustPnl::RefreshImageSize() {
  // The limits come from the first image. Without project data or images the size is 0 x 0, and
  // the right and down arrows then leave the centre where it is.
  OriginalImage* first = g_lmqData ? g_lmqData->GetFirstImage() : nullptr;
  m_imageWidth = first ? first->getWidth() : 0;
  m_imageHeight = first ? first->getHeight() : 0;
}

void CircleAdjustPnl::SendCircleChange() {
  CircleChangeEvent event(GetId());
  event.SetEventObject(this);
  event.SetValid(true);
  // The values are read back from the fields, so callers have to write their result before calling
  // this.
  event.SetCircle(Read(m_centerX), Read(m_centerY), Read(m_radius));
  if (GetParent()) wxPostEvent(GetParent()->GetEventHandler(), event);
}

void CircleAdjustPnl::OnMoveCenter(wxCommandEvent& event) {
  RefreshImageSize();
  const int x = Read(m_centerX), y = Read(m_centerY);
  // With a radius of 0 the tests below limit only the centre. For type 2 with y = 500 and r = 500,
  // up is refused as 500 - 500 - 1 is negative; with r = 0 it moves to 499.
  const int r = KeepsCircleInside(m_imageType) ? Read(m_radius) : 0;
  const int w = m_imageWidth, h = m_imageHeight;
  switch (event.GetId()) {
    case ID_CENTER_UP:
      Write(m_centerY, y - r - 1 >= 0 ? y - 1 : y);
      break;
    case ID_CENTER_DOWN:
      Write(m_centerY, y + r + 1 <= h ? y + 1 : y);
      break;
    case ID_CENTER_LEFT:
      Write(m_centerX, x - r - 1 >= 0 ? x - 1 : x);
      break;
    case ID_CENTER_RIGHT:
      Write(m_centerX, x + r + 1 <= w ? x + 1 : x);
      break;
    default: break;
  }
  // Sent even when an edge stopped the move, so the parent then receives the unchanged circle.
  SendCircleChange();
}

void CircleAdjustPnl::OnRadiusButton(wxCommandEvent& event) {
  RefreshImageSize();
  const int x = Read(m_centerX), y = Read(m_centerY), r = Read(m_radius);
  const int w = m_imageWidth, h = m_imageHeight;
  int next = r;
  if (event.GetId() == ID_RADIUS_DECREASE) {
    next = std::max(1, r - 1);
  } else if (KeepsCircleInside(m_imageType)) {
    // Each of the four sides must have a pixel to spare. In 2000 x 1500 with the centre at 1000,
    // 750, a radius of 749 still grows to 750 and then stops.
    if (r < x && x + r + 1 <= w && r < y && y + r + 1 <= h) next = r + 1;
  } else {
    // Here the circle may overhang until its diameter reaches the diagonal: 4000 x 3000 has a
    // diagonal of 5000, so the radius stops at 2500. Converting to float before multiplying avoids
    // integer overflow.
    const float diagonal = std::sqrt(static_cast<float>(w) * w + static_cast<float>(h) * h);
    if (diagonal >= 2.0f * r + 2.0f) next = r + 1;
  }
  Write(m_radius, next);
  SendCircleChange();
}

void CircleAdjustPnl::OnCenterEnter(wxCommandEvent& event) {
  RefreshImageSize();
  const bool isX = event.GetId() == ID_CENTER_X;
  wxTextCtrl* field = isX ? m_centerX : m_centerY;
  const int limit = isX ? m_imageWidth : m_imageHeight;
  const int r = Read(m_radius);
  int v = Read(field);
  if (m_imageType == 2) {
    // The typed centre is moved just far enough to fit the circle: with a limit of 2000 and a
    // radius of 600, 1700 becomes 1400 and 300 becomes 600.
    if (v + r > limit) v = limit - r;
    if (v - r < 0) v = r;
  } else if (v > limit) {
    v = limit;
  }
  Write(field, v);
  SendCircleChange();
}

void CircleAdjustPnl::OnRadiusEnter(wxCommandEvent&) {
  RefreshImageSize();
  const int x = Read(m_centerX), y = Read(m_centerY), w = m_imageWidth, h = m_imageHeight;
  int limit = 0;
  if (m_imageType == 2) {
    const int right = w - x, bottom = h - y;
    // The nearest edge sets the largest radius: a centre at 900, 700 in 2000 x 1500 has 900, 700,
    // 1100 and 800 to the edges, so the limit is 700. A negative distance, from a centre beyond
    // the right or bottom edge, is left out.
    limit = std::min(x, y);
    if (right >= 0) limit = std::min(limit, right);
    if (bottom >= 0) limit = std::min(limit, bottom);
  } else {
    // For other types the centre plays no part: 4000 x 3000 allows a radius of 2000.
    limit = std::max(w, h) / 2;
  }
  int r = Read(m_radius);
  if (r >= limit) r = limit;
  Write(m_radius, r);
  SendCircleChange();
}

void CircleAdjustPnl::OnCircleChange(CircleChangeEvent& event) {
  // An event without a type keeps the one already known, so the limits go on working as before.
  if (event.GetImageType() != kNoImageType) m_imageType = event.GetImageType();
  if (event.IsValid()) {
    // The fields hold whole pixels, so fractions are cut: 1200.8 is shown as 1200.
    Write(m_centerX, static_cast<int>(event.GetCenterX()));
    Write(m_centerY, static_cast<int>(event.GetCenterY()));
    Write(m_radius, static_cast<int>(event.GetRadius()));
    Enable(true);
  } else {
    // Empty fields show that there is no circle; Read would take them as 0, and disabling the
    // panel keeps the user from editing them.
    m_centerX->ChangeValue(wxEmptyString);
    m_centerY->ChangeValue(wxEmptyString);
    m_radius->ChangeValue(wxEmptyString);
    Enable(false);
  }
}

void CircleAdjustPnl::OnCommonEvent(qvCommonEvent& event) {
  if (event.GetCode() != qvEVENT_IMAGE_CHANGED) return;
  // The event's string is the key for the image lookup; if nothing is found, the fields keep their
  // values.
  OriginalImage* image = g_lmqData ? g_lmqData->FindImage(event.GetString()) : nullptr;
  if (!image) return;
  const wxPoint centre = image->getCircleCenter();
  Write(m_centerX, centre.x);
  Write(m_centerY, centre.y);
}
