/*
 * Drives the control point editor: two photos side by side, the list of points that join them, and
 * the buttons, sliders and scroll bars around them. The two tab strips pick the pair;
 * UpdateDisplay then filters the project's points down to that pair and refills both canvases and
 * the list from the result. Canvas clicks run through a small entry state, moved by ChangeState,
 * until a left and a right point exist and a right click stores them. Edits go to the project
 * first and are then read back with UpdateDisplay. m_rebuildingList mutes the list handlers while
 * code, not the user, changes the list.
 */
#include "ui/CPEditorPanel.h"

#include "shell/events/CPEvent.h"
#include "shell/events/ScrollBarEvent.h"
#include "shell/events/qvCommonEvent.h"
#include "shell/events/wxImageZoomEvent.h"
#include "stitch/LmqData.h"
#include "ui/EmbeddedImage.h"
#include "ui/FlatBitmapButton.h"
#include "ui/ImageTabStrip.h"
#include "ui/MPImageCtrl.h"
#include "ui/UiSettings.h"
#include "zeriv_utils/diagnostics.h"
#include "zeriv_utils/numbers.h"

#include "embedded/cp_best_fit_disabled_png.h"
#include "embedded/cp_best_fit_png.h"
#include "embedded/cp_delete_disabled_png.h"
#include "embedded/cp_delete_png.h"
#include "embedded/cp_zoom_in_disabled_png.h"
#include "embedded/cp_zoom_in_png.h"
#include "embedded/cp_zoom_out_disabled_png.h"
#include "embedded/cp_zoom_out_png.h"

#include <wx/config.h>
#include <wx/intl.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/scrolbar.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>
#include <tuple>

namespace {

// Sizes the heading and width tables and bounds the column numbers OnColumnEndDrag will save, so a
// new column needs an entry in both tables.
constexpr int kColumnCount = 6;
// %d is the column's index, for example /CPEditorPanel/ColumnWidth3 for "right x". Reordering the
// columns would hand saved widths to the wrong ones.
const char* const kColumnKey = "/CPEditorPanel/ColumnWidth%d";

// Error lines in the engine's form, with this file's fixed places.
void LogLine(zeriv_utils::LogLevel level, int line, const char* function, const wxString& text) {
  // The finished text is passed as an argument of "%s", so a percent sign inside it is not read as
  // a format. Whatever the level, the line goes out through wxLogError.
  wxLogError("%s", wxString::FromUTF8(zeriv_utils::formatDiagnostic(
                       level, "CPEditorPanel", line, function, text.utf8_string())));
}

wxString Fixed2(double v) { return wxString::FromUTF8(zeriv_utils::formatDoubleFixed(v, 2)); }

}  // namespace

// Left and right controls share their handlers, which tell the sides apart by the event's id
// through CanvasOf and SliderOf. OnCPEvent is bound for any id and looks at the event object
// instead. A new control on the left side must also be listed in CanvasOf, or it will act on the
// right canvas.
wxBEGIN_EVENT_TABLE(CPEditorPanel, wxPanel)
  EVT_CP_EVENT(wxID_ANY, CPEditorPanel::OnCPEvent)
  EVT_LIST_ITEM_SELECTED(CPEditorPanel::ID_POINT_LIST, CPEditorPanel::OnListItemSelected)
  EVT_LIST_COL_END_DRAG(CPEditorPanel::ID_POINT_LIST, CPEditorPanel::OnColumnEndDrag)
  EVT_LIST_ITEM_FOCUSED(CPEditorPanel::ID_POINT_LIST, CPEditorPanel::OnListItemFocused)
  EVT_LIST_KEY_DOWN(CPEditorPanel::ID_POINT_LIST, CPEditorPanel::OnListKeyDown)
  EVT_CHAR(CPEditorPanel::OnChar)
  EVT_KEY_DOWN(CPEditorPanel::OnKey)
  EVT_KEY_UP(CPEditorPanel::OnKey)
  EVT_BUTTON(CPEditorPanel::ID_DELETE, CPEditorPanel::OnDeleteButton)
  EVT_BUTTON(CPEditorPanel::ID_LEFT_BEST_FIT, CPEditorPanel::OnBestFitButton)
  EVT_BUTTON(CPEditorPanel::ID_RIGHT_BEST_FIT, CPEditorPanel::OnBestFitButton)
  EVT_BUTTON(CPEditorPanel::ID_LEFT_ZOOM_IN, CPEditorPanel::OnZoomInButton)
  EVT_BUTTON(CPEditorPanel::ID_RIGHT_ZOOM_IN, CPEditorPanel::OnZoomInButton)
  EVT_BUTTON(CPEditorPanel::ID_LEFT_ZOOM_OUT, CPEditorPanel::OnZoomOutButton)
  EVT_BUTTON(CPEditorPanel::ID_RIGHT_ZOOM_OUT, CPEditorPanel::OnZoomOutButton)
  EVT_COMMAND_SCROLL(CPEditorPanel::ID_LEFT_SLIDER, CPEditorPanel::OnZoomSlider)
  EVT_COMMAND_SCROLL(CPEditorPanel::ID_RIGHT_SLIDER, CPEditorPanel::OnZoomSlider)
  EVT_IMAGE_ZOOM(CPEditorPanel::ID_LEFT_CANVAS, CPEditorPanel::OnCanvasZoom)
  EVT_IMAGE_ZOOM(CPEditorPanel::ID_RIGHT_CANVAS, CPEditorPanel::OnCanvasZoom)
  EVT_SCROLLBAR_EVENT(CPEditorPanel::ID_LEFT_CANVAS, CPEditorPanel::OnCanvasScrollBar)
  EVT_SCROLLBAR_EVENT(CPEditorPanel::ID_RIGHT_CANVAS, CPEditorPanel::OnCanvasScrollBar)
  EVT_COMMAND_SCROLL(CPEditorPanel::ID_LEFT_HSCROLL, CPEditorPanel::OnScroll)
  EVT_COMMAND_SCROLL(CPEditorPanel::ID_LEFT_VSCROLL, CPEditorPanel::OnScroll)
  EVT_COMMAND_SCROLL(CPEditorPanel::ID_RIGHT_HSCROLL, CPEditorPanel::OnScroll)
  EVT_COMMAND_SCROLL(CPEditorPanel::ID_RIGHT_VSCROLL, CPEditorPanel::OnScroll)
  EVT_QV_COMMON(wxID_ANY, CPEditorPanel::OnCommonEvent)
wxEND_EVENT_TABLE()

bool CPEditorPanel::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                           const wxSize& size, long style, const wxString& name) {
  // Nothing below runs if the window itself could not be made, so on false the child control
  // pointers have not been set here.
  if (!wxPanel::Create(parent, id, pos, size, style, name)) return false;
  // The starting values mean no entry under way, no photo on either side and no point chosen; -1
  // is the "none" value for all three numbers.
  m_entryState = kNoEntry;
  m_leftImageNr = m_rightImageNr = -1;
  m_selectedPoint = -1;
  // The order matters: SetupListColumns fills the list that CreateControls makes.
  CreateControls();
  SetupListColumns();
  // One handler takes the whole id range from the left strip to the right one, so the left id must
  // not be above the right id, and no other strip may use an id between them.
  Bind(qvEVT_IMAGE_TAB_CHANGED, &CPEditorPanel::OnImageTabChanged, this, ID_LEFT_TABS,
       ID_RIGHT_TABS);
  return true;
}

wxScrollBar* CPEditorPanel::GetScrollBar(bool left, bool horizontal) const {
  if (left) return horizontal ? m_leftHScroll : m_leftVScroll;
  return horizontal ? m_rightHScroll : m_rightVScroll;
}

// Builds the children and nests them in sizers: tabs, images, labels, then the list beside the
// text. The images row alone has a vertical proportion, so it takes the extra height when the
// panel grows. The panel owns the children as their parent; the members are plain pointers to
// them.
void CPEditorPanel::CreateControls() {
  // Makes a bitmap button with its tip. The repeat flag is set for the zoom and delete buttons and
  // left off for best fit.
  auto button = [this](int id, const wxBitmap& normal, const wxBitmap& disabled, bool repeat,
                       const wxString& tip) {
    auto* b = new FlatBitmapButton(this, id, normal, disabled, wxDefaultPosition, wxDefaultSize,
                                   repeat ? FLAT_BUTTON_REPEAT : 0);
    b->SetToolTip(tip);
    return b;
  };
  const wxBitmap zoomIn = VELMORA_EMBEDDED_BITMAP(cp_zoom_in_png);
  const wxBitmap zoomInOff = VELMORA_EMBEDDED_BITMAP(cp_zoom_in_disabled_png);
  const wxBitmap zoomOut = VELMORA_EMBEDDED_BITMAP(cp_zoom_out_png);
  const wxBitmap zoomOutOff = VELMORA_EMBEDDED_BITMAP(cp_zoom_out_disabled_png);
  const wxBitmap fit = VELMORA_EMBEDDED_BITMAP(cp_best_fit_png);
  const wxBitmap fitOff = VELMORA_EMBEDDED_BITMAP(cp_best_fit_disabled_png);

  auto* top = new wxBoxSizer(wxVERTICAL);

  auto* tabsRow = new wxBoxSizer(wxHORIZONTAL);
  m_leftTabs = new ImageTabStrip(this, ID_LEFT_TABS, wxDefaultPosition, wxSize(100, -1));
  m_rightTabs = new ImageTabStrip(this, ID_RIGHT_TABS, wxDefaultPosition, wxSize(100, -1));
  tabsRow->Add(m_leftTabs, 1, wxALIGN_CENTER_VERTICAL, 0);
  tabsRow->Add(m_rightTabs, 1, wxALIGN_CENTER_VERTICAL, 0);
  top->Add(tabsRow, 0, wxEXPAND, 0);

  // Slider values are percent of the scale, so 100 stands for a scale of 1.0. Without wxSL_INVERSE
  // the minimum of a vertical slider is at the top, which is why zoom out is placed above it and
  // zoom in below.
  auto slider = [this](int id) {
    return new wxSlider(this, id, 100, kMinZoom, kMaxZoom, wxDefaultPosition, wxDefaultSize,
                        wxSL_VERTICAL, wxDefaultValidator, "slider");
  };
  auto scrollBar = [this](int id, long orientation) {
    return new wxScrollBar(this, id, wxDefaultPosition, wxDefaultSize, orientation,
                           wxDefaultValidator, "scrollBar");
  };

  auto* imagesRow = new wxBoxSizer(wxHORIZONTAL);
  // Left half: canvas over its horizontal bar, the vertical bar, then the zoom column.
  {
    auto* half = new wxBoxSizer(wxHORIZONTAL);
    auto* column = new wxBoxSizer(wxVERTICAL);
    m_leftCanvas = new MPImageCtrl(this, ID_LEFT_CANVAS);
    m_leftHScroll = scrollBar(ID_LEFT_HSCROLL, wxSB_HORIZONTAL);
    column->Add(m_leftCanvas, 1, wxEXPAND);
    column->Add(m_leftHScroll, 0, wxEXPAND);
    half->Add(column, 1, wxEXPAND);
    m_leftVScroll = scrollBar(ID_LEFT_VSCROLL, wxSB_VERTICAL);
    // The 16 pixels left free at the bottom make the vertical bar end before the corner beside the
    // horizontal bar.
    half->Add(m_leftVScroll, 0, wxEXPAND | wxBOTTOM, 16);
    auto* zoom = new wxBoxSizer(wxVERTICAL);
    m_leftBestFit = button(ID_LEFT_BEST_FIT, fit, fitOff, false, _("Show the left image in bestfit"));
    m_leftZoomOut = button(ID_LEFT_ZOOM_OUT, zoomOut, zoomOutOff, true, _("Zoom out the left image"));
    m_leftSlider = slider(ID_LEFT_SLIDER);
    m_leftZoomIn = button(ID_LEFT_ZOOM_IN, zoomIn, zoomInOff, true, _("Zoom in the left image"));
    zoom->Add(m_leftBestFit, 0, wxALIGN_CENTER_HORIZONTAL);
    zoom->Add(m_leftZoomOut, 0, wxALIGN_CENTER_HORIZONTAL);
    zoom->Add(m_leftSlider, 1, wxALIGN_CENTER_HORIZONTAL);
    zoom->Add(m_leftZoomIn, 0, wxALIGN_CENTER_HORIZONTAL);
    half->Add(zoom, 0, wxEXPAND);
    imagesRow->Add(half, 1, wxEXPAND);
  }
  // Right half: the mirror image.
  {
    auto* half = new wxBoxSizer(wxHORIZONTAL);
    auto* zoom = new wxBoxSizer(wxVERTICAL);
    m_rightBestFit = button(ID_RIGHT_BEST_FIT, fit, fitOff, false, _("Show the right image in bestfit"));
    m_rightZoomOut = button(ID_RIGHT_ZOOM_OUT, zoomOut, zoomOutOff, true, _("Zoom out the right image"));
    m_rightSlider = slider(ID_RIGHT_SLIDER);
    m_rightZoomIn = button(ID_RIGHT_ZOOM_IN, zoomIn, zoomInOff, true, _("Zoom in the right image"));
    zoom->Add(m_rightBestFit, 0, wxALIGN_CENTER_HORIZONTAL);
    zoom->Add(m_rightZoomOut, 0, wxALIGN_CENTER_HORIZONTAL);
    zoom->Add(m_rightSlider, 1, wxALIGN_CENTER_HORIZONTAL);
    zoom->Add(m_rightZoomIn, 0, wxALIGN_CENTER_HORIZONTAL);
    half->Add(zoom, 0, wxEXPAND);
    m_rightVScroll = scrollBar(ID_RIGHT_VSCROLL, wxSB_VERTICAL);
    half->Add(m_rightVScroll, 0, wxEXPAND | wxBOTTOM, 16);
    auto* column = new wxBoxSizer(wxVERTICAL);
    m_rightCanvas = new MPImageCtrl(this, ID_RIGHT_CANVAS);
    m_rightHScroll = scrollBar(ID_RIGHT_HSCROLL, wxSB_HORIZONTAL);
    column->Add(m_rightCanvas, 1, wxEXPAND | wxALL, 1);
    column->Add(m_rightHScroll, 0, wxEXPAND);
    half->Add(column, 1, wxEXPAND);
    imagesRow->Add(half, 1, wxEXPAND);
  }
  top->Add(imagesRow, 1, wxEXPAND | wxALL, 5);

  auto* labelsRow = new wxBoxSizer(wxHORIZONTAL);
  labelsRow->Add(new wxStaticText(this, wxID_ANY, _("Match points list:")), 1,
                 wxALIGN_CENTER_VERTICAL);
  m_deleteButton = button(ID_DELETE, VELMORA_EMBEDDED_BITMAP(cp_delete_png),
                          VELMORA_EMBEDDED_BITMAP(cp_delete_disabled_png), true,
                          _("Delete the select points."));
  // Nothing is selected yet; ChangeState and the list handlers enable the button later.
  m_deleteButton->Disable();
  labelsRow->Add(m_deleteButton, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 5);
  labelsRow->Add(new wxStaticText(this, wxID_ANY, _(" Infomation:")), 1,
                 wxALL | wxALIGN_CENTER_VERTICAL, 2);
  top->Add(labelsRow, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);

  auto* listRow = new wxBoxSizer(wxHORIZONTAL);
  // Without wxLC_SINGLE_SEL the user can mark several rows, while the panel works with one point.
  // SelectLocalPoint therefore unmarks the others.
  m_pointList = new wxListCtrl(this, ID_POINT_LIST, wxDefaultPosition, wxSize(100, 100),
                               wxLC_REPORT);
  m_pointList->SetMinSize(wxSize(100, 130));
  listRow->Add(m_pointList, 1, wxEXPAND);
  m_info = new wxRichTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(100, 100),
                              wxWANTS_CHARS, wxDefaultValidator, "text");
  // This blocks typing by the user; WriteText calls from ShowConnectedGroups still work.
  m_info->SetEditable(false);
  listRow->Add(m_info, 1, wxEXPAND | wxLEFT | wxRIGHT, 1);
  top->Add(listRow, 0, wxEXPAND | wxALL, 5);

  SetSizer(top);
}

// Needs a list without columns: it runs once from Create and again from Clear, whose ClearAll
// removes the columns with the rows.
void CPEditorPanel::SetupListColumns() {
  static const char* const headings[kColumnCount] = {"#", "left x", "left y", "right x",
                                                     "right y", "Distance"};
  static const int widths[kColumnCount] = {35, 65, 65, 65, 65, 110};
  wxConfigBase* settings = ui::Settings();
  for (int i = 0; i < kColumnCount; ++i) {
    // The headings are plain literals in a static table, so they are translated here, at the time
    // the column is made.
    m_pointList->InsertColumn(i, wxGetTranslation(headings[i]), wxLIST_FORMAT_RIGHT, widths[i]);
    // -1 stands for "nothing saved" and leaves the width from the table in place.
    const long stored = settings->ReadLong(wxString::Format(kColumnKey, i), -1);
    if (stored != -1) m_pointList->SetColumnWidth(i, static_cast<int>(stored));
  }
}

void CPEditorPanel::OnColumnEndDrag(wxListEvent& event) {
  const int column = event.GetColumn();
  // A number outside the table has no key of its own and is not saved.
  if (column < 0 || column >= kColumnCount) return;
  wxConfigBase* settings = ui::Settings();
  settings->Write(wxString::Format(kColumnKey, column), m_pointList->GetColumnWidth(column));
  // Writes the width out at once instead of leaving it to the closing of the settings.
  settings->Flush();
}

// Null while there is no project. The pointer is borrowed from g_lmqData, so it is fetched anew
// for each use and not kept in a member.
LmqData* CPEditorPanel::Store() const { return g_lmqData.get(); }

// Gives 0 without a project, so a caller that has checked for at least two images also knows that
// Store() is not null.
int CPEditorPanel::ImageCount() const {
  LmqData* store = Store();
  return store ? static_cast<int>(store->ImageCount()) : 0;
}

// Maps the id of a left-hand control to the left canvas; any other id, known or not, gives the
// right one. The tab strips are not in the list and are told apart in OnImageTabChanged.
MPImageCtrl* CPEditorPanel::CanvasOf(int id) const {
  switch (id) {
    case ID_LEFT_BEST_FIT: case ID_LEFT_ZOOM_IN: case ID_LEFT_ZOOM_OUT: case ID_LEFT_SLIDER:
    case ID_LEFT_CANVAS: case ID_LEFT_HSCROLL: case ID_LEFT_VSCROLL:
      return m_leftCanvas;
    default:
      return m_rightCanvas;
  }
}

wxSlider* CPEditorPanel::SliderOf(int id) const {
  return CanvasOf(id) == m_leftCanvas ? m_leftSlider : m_rightSlider;
}

void CPEditorPanel::RefreshCanvases() {
  m_leftCanvas->Refresh();
  m_rightCanvas->Refresh();
}

// ---- images and tabs ----

void CPEditorPanel::AddImageTab(ImageTabStrip* strip, std::size_t position, bool select) {
  strip->InsertPage(position, wxString::Format("%d", static_cast<int>(position)), select);
}

// Returns false when the strip has become empty, which tells RemoveImage to clear that side's
// canvas. With three tabs and tab 2 shown, removing tab 2 leaves two and selects min(2, 1) = 1;
// removing a shown tab 0 selects the new tab 0.
bool CPEditorPanel::RemoveImageTab(ImageTabStrip* strip, std::size_t position) {
  const bool wasSelected = strip->GetSelection() == static_cast<int>(position);
  strip->DeletePage(position);
  const std::size_t left = strip->GetPageCount();
  if (left == 0) return false;
  // A strip that showed the removed photo shows the one now holding its number; the other
  // strip keeps the photo it showed.
  if (wasSelected) strip->SetSelection(std::min(position, left - 1));
  return true;
}

// Inserting or deleting a tab shifts those behind it, but their texts keep the old numbers until
// this runs. The texts count from 0, like the image numbers.
void CPEditorPanel::RenumberTabs() {
  for (ImageTabStrip* strip : {m_leftTabs, m_rightTabs})
    for (std::size_t i = 0; i < strip->GetPageCount(); ++i)
      strip->SetPageText(i, wxString::Format("%d", static_cast<int>(i)));
}

void CPEditorPanel::AddImage(const wxString& path, bool select) {
  // The project refuses a path it has already; so does the page.
  const auto at = std::lower_bound(m_tabPaths.begin(), m_tabPaths.end(), path);
  // lower_bound needs m_tabPaths sorted, and inserting at the place it returns keeps it so. With a
  // and c present, b gets position 1, and c moves from 1 to 2.
  if (at != m_tabPaths.end() && *at == path) return;
  // Tabs sit at their image's number (path order), whatever the order of loading.
  const auto position = static_cast<std::size_t>(at - m_tabPaths.begin());
  // The path list and both strips must change together: a tab's position is used as the index into
  // m_tabPaths, and OnCommonEvent finds the tab of a path that way.
  m_tabPaths.insert(at, path);
  AddImageTab(m_rightTabs, position, select);
  AddImageTab(m_leftTabs, position, select);
  RenumberTabs();
  ReshowAfterRenumbering();
}

void CPEditorPanel::RemoveImage(const wxString& path) {
  const auto at = std::find(m_tabPaths.begin(), m_tabPaths.end(), path);
  // A path without a tab is ignored, so removing the same photo twice does no harm.
  if (at == m_tabPaths.end()) return;
  const auto position = static_cast<std::size_t>(at - m_tabPaths.begin());
  m_tabPaths.erase(at);
  if (!RemoveImageTab(m_rightTabs, position)) m_rightCanvas->Clear();
  if (!RemoveImageTab(m_leftTabs, position)) m_leftCanvas->Clear();
  RenumberTabs();
  ReshowAfterRenumbering();
}

// The numbers held and the pictures shown belong to the old numbering: both sides are shown
// again from the tabs and the project, even where the number stayed.
void CPEditorPanel::ReshowAfterRenumbering() {
  // With both sides empty there is nothing to show again; the first display is left to
  // OnImagesLoaded or a tab change.
  if (m_leftImageNr == -1 && m_rightImageNr == -1) return;
  // A pair needs two photos in the project and two tabs. With fewer, the view is emptied but the
  // remaining tabs stay.
  if (ImageCount() < 2 || m_leftTabs->GetPageCount() < 2) {
    ClearView();
    return;
  }
  // A point placed but not yet stored belongs to the old pictures, so the entry is dropped before
  // they are replaced.
  ChangeState(kNoEntry);
  const int left = m_leftTabs->GetSelection();
  const int right = m_rightTabs->GetSelection();
  // A side that was empty stays empty, even if its strip has a tab selected.
  if (m_leftImageNr != -1 && left >= 0) {
    ShowImage(m_leftCanvas, left);
    m_leftImageNr = left;
  }
  if (m_rightImageNr != -1 && right >= 0) {
    ShowImage(m_rightCanvas, right);
    m_rightImageNr = right;
  }
  UpdateDisplay(true);
  RefreshCanvases();
}

// Empties both pictures, their points and the list rows, but leaves the tabs, the paths and the
// columns. With both numbers at -1, UpdateDisplay will not take numbers from the tabs again until
// something is shown.
void CPEditorPanel::ClearView() {
  m_leftCanvas->SetPoints({});
  m_rightCanvas->SetPoints({});
  m_leftCanvas->ResetState();
  m_rightCanvas->ResetState();
  m_leftCanvas->Clear();
  m_rightCanvas->Clear();
  m_currentPoints.clear();
  m_mirrored.clear();
  // Removing rows can raise list events; the flag keeps them from selecting a point or enabling
  // the delete button halfway through.
  m_rebuildingList = true;
  m_pointList->DeleteAllItems();
  m_rebuildingList = false;
  m_leftImageNr = m_rightImageNr = -1;
  m_selectedPoint = -1;
  m_entryState = kNoEntry;
  m_deleteButton->Disable();
}

// Returns the panel to its state after Create, also dropping the tabs and the information text,
// which ClearView keeps.
void CPEditorPanel::Clear() {
  m_leftTabs->DeleteAllPages();
  m_rightTabs->DeleteAllPages();
  m_tabPaths.clear();
  ClearView();
  m_info->Clear();
  m_rebuildingList = true;
  m_pointList->ClearAll();
  m_rebuildingList = false;
  // ClearAll took the columns as well, so they are made again with their saved widths.
  SetupListColumns();
}

// Puts image n on a canvas and nothing more: numbers, tabs and points are left to the caller.
// Without a project, or with n out of range, the canvas keeps what it had.
void CPEditorPanel::ShowImage(MPImageCtrl* canvas, int n) {
  LmqData* store = Store();
  if (!store || n < 0 || n >= ImageCount()) return;
  wxArrayString paths;
  store->GetImagePaths(paths);
  canvas->SetImage(store->GetImageBitmap(paths[static_cast<std::size_t>(n)]));
  // Places the new picture with the scale the user chose.
  canvas->SetScale(canvas->GetScale(), false);
}

// Shows images 0 and 1 as the first pair. With fewer than two images nothing changes.
void CPEditorPanel::OnImagesLoaded() {
  if (ImageCount() < 2) return;
  ChangeState(kNoEntry);
  ShowImage(m_leftCanvas, 0);
  ShowImage(m_rightCanvas, 1);
  m_leftCanvas->FitToWindow(true);
  m_rightCanvas->FitToWindow(true);
  // The tabs must be set before UpdateDisplay, which takes the image numbers from the selected
  // tabs and would otherwise overwrite the 0 and 1 stored below.
  if (m_leftTabs->GetPageCount() > 0) m_leftTabs->SetSelection(0);
  if (m_rightTabs->GetPageCount() > 1) m_rightTabs->SetSelection(1);
  m_leftImageNr = 0;
  m_rightImageNr = 1;
  UpdateDisplay(true);
  RefreshCanvases();
}

void CPEditorPanel::SetLeftImage(int n) { SetSideImage(true, n); }
void CPEditorPanel::SetRightImage(int n) { SetSideImage(false, n); }

void CPEditorPanel::SetSideImage(bool left, int n) {
  const int count = ImageCount();
  if (count < 2) return;
  int& number = left ? m_leftImageNr : m_rightImageNr;
  MPImageCtrl* canvas = left ? m_leftCanvas : m_rightCanvas;
  ImageTabStrip* strip = left ? m_leftTabs : m_rightTabs;
  // A number out of range, or the one already shown, leaves picture and list alone.
  if (n >= 0 && n < count && n != number) {
    ShowImage(canvas, n);
    // The number is stored before the tab is moved, so a tab event for the same n would find
    // nothing to do. The tab must in turn be moved before UpdateDisplay, which would set the
    // number back to the old tab's.
    number = n;
    if (strip->GetSelection() != n && static_cast<std::size_t>(n) < strip->GetPageCount())
      strip->SetSelection(static_cast<std::size_t>(n));
    ChangeState(kNoEntry);
    UpdateDisplay(true);
    RefreshCanvases();
  }
  m_selectedPoint = -1;
}

// A tab on the right changes the right photo alone. A tab on the left also picks a right photo to
// go with it.
void CPEditorPanel::OnImageTabChanged(ImageTabEvent& event) {
  const int p = event.GetSelection();
  if (p < 0) return;
  if (event.GetId() == ID_RIGHT_TABS) {
    SetRightImage(p);
    return;
  }
  SetLeftImage(p);
  const int count = ImageCount();
  // The tabs can briefly outnumber the project's images, so p is checked against the project. A
  // count of two or more also means Store() is valid below.
  if (count < 2 || p >= count) return;
  // The partner: an image the last stitch connected with p, else the next one.
  std::vector<int> partners;
  for (int k : Store()->GetGroupImageIndices(p))
    if (k >= 0 && k < count) partners.push_back(k);
  // The group can contain p itself, and a photo is not to be paired with itself.
  const auto self = std::find(partners.begin(), partners.end(), p);
  if (self != partners.end()) partners.erase(self);
  // The first partner wins. Without one the next image is taken, going round at the end: of 5
  // images, 2 is paired with 3 and 4 with 0.
  if (!partners.empty())
    SetRightImage(partners.front());
  else
    SetRightImage(p + 1 < count ? p + 1 : 0);
}

// Reloads a photo whose picture has changed, wherever it is on show. Other codes, and paths
// without a tab, are ignored.
void CPEditorPanel::OnCommonEvent(qvCommonEvent& event) {
  if (event.GetCode() != qvEVENT_IMAGE_CHANGED) return;
  const wxString path = event.GetString();
  const auto at = std::find(m_tabPaths.begin(), m_tabPaths.end(), path);
  if (at == m_tabPaths.end() || !Store()) return;
  const int page = static_cast<int>(at - m_tabPaths.begin());
  bool shown = false;
  // Both sides are tried, since the same photo can be shown left and right at once. The tuples
  // hold copies, so number can be read here but not used to change the member.
  for (auto [strip, canvas, number] : {std::tuple{m_leftTabs, m_leftCanvas, m_leftImageNr},
                                       std::tuple{m_rightTabs, m_rightCanvas, m_rightImageNr}}) {
    if (strip->GetSelection() != page || number == -1) continue;
    canvas->SetImage(Store()->GetImageBitmap(path));
    canvas->SetScale(canvas->GetScale(), false);
    shown = true;
  }
  // The rotation turned the photo's points as well.
  if (shown) UpdateDisplay(false);
  RefreshCanvases();
}

// ---- the points of the shown pair ----

void CPEditorPanel::UpdateDisplay(bool dropSelection) {
  const int count = ImageCount();
  const int leftPage = m_leftTabs->GetSelection();
  const int rightPage = m_rightTabs->GetSelection();
  // The selected tab decides the number, provided the side shows something (-1 stays -1). A caller
  // that changes the pair must therefore move the tabs first.
  if (leftPage >= 0 && leftPage < count && m_leftImageNr != -1) m_leftImageNr = leftPage;
  if (rightPage >= 0 && rightPage < count && m_rightImageNr != -1) m_rightImageNr = rightPage;

  m_currentPoints.clear();
  m_mirrored.clear();
  std::vector<wxRealPoint> leftPoints;
  std::vector<wxRealPoint> rightPoints;
  if (LmqData* store = Store(); store && m_leftImageNr >= 0 && m_rightImageNr >= 0) {
    const auto left = static_cast<std::uint32_t>(m_leftImageNr);
    const auto right = static_cast<std::uint32_t>(m_rightImageNr);
    const ZerivBase::CPVector points = store->GetControlPoints();
    for (std::size_t g = 0; g < points.size(); ++g) {
      // A copy, so turning it round below does not touch the project's point.
      ZerivBase::ControlPoint cp = points[g];
      if (cp.image1 == left && cp.image2 == right) {
        // as stored
      } else if (cp.image1 == right && cp.image2 == left) {
        // Points may be stored in either direction. With 1 on the left and 3 on the right, a point
        // stored from 3 to 1 is turned so that x1, y1 always lie on the left photo.
        cp.swapEnds();
        // The size before the insertion below is the index this point is about to get; after it,
        // the entry would be one too high. CPEVENT_POINT_MOVED uses the set to turn the point
        // back.
        m_mirrored.insert(static_cast<unsigned>(m_currentPoints.size()));
      } else {
        continue;
      }
      leftPoints.emplace_back(cp.x1, cp.y1);
      rightPoints.emplace_back(cp.x2, cp.y2);
      // g is the point's place in the project's list. Keeping it beside the point lets
      // LocalToGlobal lead from a row back to the project.
      m_currentPoints.emplace_back(static_cast<unsigned>(g), cp);
    }
  }
  m_leftCanvas->SetPoints(leftPoints);
  m_rightCanvas->SetPoints(rightPoints);

  // Has to be read before the rows are deleted, as the selection goes with them.
  const long selectedRow = m_pointList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  m_rebuildingList = true;
  // Pairs with Thaw at the end; a return added between them would leave the list frozen and
  // m_rebuildingList set.
  m_pointList->Freeze();
  m_pointList->DeleteAllItems();
  for (std::size_t n = 0; n < m_currentPoints.size(); ++n) {
    const ZerivBase::ControlPoint& cp = m_currentPoints[n].second;
    // Rows go in with the same index as in m_currentPoints. Selecting, moving and deleting depend
    // on this, so the list must not be sorted on its own.
    const long row = m_pointList->InsertItem(static_cast<long>(n),
                                             wxString::Format("%d", static_cast<int>(n)));
    m_pointList->SetItem(row, 1, Fixed2(cp.x1));
    m_pointList->SetItem(row, 2, Fixed2(cp.y1));
    m_pointList->SetItem(row, 3, Fixed2(cp.x2));
    m_pointList->SetItem(row, 4, Fixed2(cp.y2));
    m_pointList->SetItem(row, 5, Fixed2(cp.error));
  }
  // The selection is kept by row, not by point. After deleting row 2 of 5, the former row 3 is
  // selected as row 2; after deleting row 4, the last, there are 4 rows left and nothing is
  // selected.
  if (selectedRow >= 0 && static_cast<std::size_t>(selectedRow) < m_currentPoints.size() &&
      !dropSelection) {
    m_pointList->SetItemState(selectedRow, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    m_pointList->EnsureVisible(selectedRow);
    m_selectedPoint = static_cast<int>(selectedRow);
    m_leftCanvas->SelectPoint(m_selectedPoint);
    m_rightCanvas->SelectPoint(m_selectedPoint);
  } else {
    m_selectedPoint = -1;
  }
  m_pointList->Thaw();
  m_rebuildingList = false;
}

// Moves the point entry to another state and sets the delete button to suit. The cases still see
// the old state in m_entryState, which is assigned after the switch.
void CPEditorPanel::ChangeState(int state) {
  switch (state) {
    case kNoEntry:
      // Depends on m_selectedPoint, so callers that select a point do so first and call this
      // afterwards.
      m_deleteButton->Enable(m_selectedPoint != -1);
      // The canvases are reset only when an entry is being left; a plain change of selection does
      // not reset them.
      if (m_entryState != kNoEntry) {
        m_leftCanvas->ResetState();
        m_rightCanvas->ResetState();
      }
      break;
    case kLeftPlaced:
    case kRightPlaced:
      // Starting a new point gives up the selected one, so an entry and a selection do not exist
      // side by side.
      ClearSelection();
      m_deleteButton->Disable();
      break;
    case kBothPlaced:
      m_deleteButton->Disable();
      break;
    default:
      break;
  }
  m_entryState = state;
  m_deleteButton->Refresh();
}

void CPEditorPanel::ClearSelection() {
  if (m_selectedPoint == -1) return;
  m_rebuildingList = true;
  m_pointList->SetItemState(m_selectedPoint, 0, wxLIST_STATE_SELECTED);
  m_rebuildingList = false;
  // Cleared before ChangeState so that the delete button goes off. The row was unmarked above for
  // the same reason: UpdateDisplay(false) would otherwise find it and select the point again.
  m_selectedPoint = -1;
  ChangeState(kNoEntry);
  m_leftCanvas->Deselect();
  m_rightCanvas->Deselect();
  UpdateDisplay(false);
}

// The first click opens an entry on its side, and further clicks there replace the point. A click
// on the other side completes the pair. Once both are placed, new points change nothing here until
// the entry is stored or dropped.
void CPEditorPanel::NewPointChange(const wxRealPoint& point, bool left) {
  const int thisSide = left ? kLeftPlaced : kRightPlaced;
  const int otherSide = left ? kRightPlaced : kLeftPlaced;
  MPImageCtrl* canvas = left ? m_leftCanvas : m_rightCanvas;
  if (m_entryState == kNoEntry) {
    // Comes before ShowPoint, because it may clear a selection and with that hand both canvases
    // their points anew.
    ChangeState(thisSide);
    canvas->ShowPoint(point);
  } else if (m_entryState == thisSide) {
    canvas->ShowPoint(point);
  } else if (m_entryState == otherSide) {
    ChangeState(kBothPlaced);
  }
}

void CPEditorPanel::AddNewPoint() {
  LmqData* store = Store();
  if (!store || m_leftImageNr < 0 || m_rightImageNr < 0) return;
  // Both points are read before ChangeState(kNoEntry), which resets the canvases that hold them.
  const wxRealPoint l = m_leftCanvas->GetNewPoint();
  const wxRealPoint r = m_rightCanvas->GetNewPoint();
  ZerivBase::ControlPoint cp(static_cast<std::uint32_t>(m_leftImageNr), l.x, l.y,
                             static_cast<std::uint32_t>(m_rightImageNr), r.x, r.y, 0);
  cp.error = 0;
  cp.autoMatched = 0;
  ChangeState(kNoEntry);
  store->AddControlPoint(cp);
  UpdateDisplay(false);
  // Relies on AddControlPoint putting the point at the end of the project's list. UpdateDisplay
  // must have run, since the search goes through m_currentPoints.
  SelectGlobalPoint(static_cast<unsigned>(store->GetControlPoints().size() - 1));
  // Called a second time because a point is selected now, which enables the delete button.
  ChangeState(kNoEntry);
}

void CPEditorPanel::OnCPEvent(CPEvent& event) {
  bool left = true;
  if (event.GetEventObject() == m_rightCanvas) {
    left = false;
  } else if (event.GetEventObject() != m_leftCanvas) {
    LogLine(zeriv_utils::LogLevel::Fatal, 704, "CPEditorPanel::OnCPEvent",
            "UNKNOWN SOURCE OF CPEvent");
  }
  switch (event.GetMode()) {
    case CPEVENT_NEW_POINT:
      NewPointChange(event.GetPoint(), left);
      break;
    case CPEVENT_POINT_SELECTED:
      SelectLocalPoint(event.GetPointNr());
      ChangeState(kNoEntry);
      break;
    case CPEVENT_REGION_SELECTED:
      ChangeState(kNoEntry);
      break;
    case CPEVENT_POINT_MOVED: {
      const int n = event.GetPointNr();
      LmqData* store = Store();
      if (n < 0 || static_cast<std::size_t>(n) >= m_currentPoints.size() || !store) {
        LogLine(zeriv_utils::LogLevel::Error, 723, "CPEditorPanel::OnCPEvent",
                "invalid point number while moving point");
        return;
      }
      // A copy in the shown orientation, so the left canvas sets x1, y1 and the right one x2, y2
      // even for a point stored the other way round.
      ZerivBase::ControlPoint cp = m_currentPoints[static_cast<std::size_t>(n)].second;
      ChangeState(kNoEntry);
      if (left) {
        cp.x1 = event.GetPoint().x;
        cp.y1 = event.GetPoint().y;
      } else {
        cp.x2 = event.GetPoint().x;
        cp.y2 = event.GetPoint().y;
      }
      // Back to the orientation the project holds.
      if (m_mirrored.count(static_cast<unsigned>(n))) cp.swapEnds();
      // A point moved by hand gets the same mark as one added by hand in AddNewPoint.
      cp.autoMatched = 0;
      store->ReplaceControlPoint(LocalToGlobal(n), cp);
      UpdateDisplay(false);
      break;
    }
    case CPEVENT_RIGHT_CLICK:
      // The right click stores the pair, and without both points it does nothing.
      if (m_entryState == kBothPlaced) {
        wxLogMessage("right click -> adding point");
        AddNewPoint();
      }
      break;
    default:
      break;
  }
  RefreshCanvases();
}

// ---- selection and deleting ----

void CPEditorPanel::SelectLocalPoint(int n) {
  if (n < 0 || static_cast<std::size_t>(n) >= m_currentPoints.size()) return;
  m_leftCanvas->SelectPoint(n);
  m_rightCanvas->SelectPoint(n);
  RefreshCanvases();
  // The canvases are brought into line even for the point already selected; the list is left as it
  // is.
  if (n == m_selectedPoint) {
    wxLogMessage("already selected");
    return;
  }
  m_selectedPoint = n;
  m_rebuildingList = true;
  // Delete takes the first selected row: no other row may stay selected.
  for (long row = -1; (row = m_pointList->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) >= 0;)
    if (row != n) m_pointList->SetItemState(row, 0, wxLIST_STATE_SELECTED);
  m_pointList->SetItemState(n, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  m_rebuildingList = false;
  m_pointList->EnsureVisible(n);
}

// Returns the row of the project's point g, or -1 when it does not join the shown pair.
int CPEditorPanel::FindGlobalPoint(unsigned g) const {
  for (std::size_t n = 0; n < m_currentPoints.size(); ++n)
    if (m_currentPoints[n].first == g) return static_cast<int>(n);
  return -1;
}

void CPEditorPanel::SelectGlobalPoint(unsigned g) {
  const int n = FindGlobalPoint(g);
  if (n >= 0) {
    SelectLocalPoint(n);
    return;
  }
  LogLine(zeriv_utils::LogLevel::Error, 921, "CPEditorPanel::SelectGlobalPoint",
          wxString::Format("CPEditor::setGlobalPoint: point %u not found in currentPoints", g));
}

// n must be a valid row: at() throws std::out_of_range otherwise, so callers check it first.
unsigned CPEditorPanel::LocalToGlobal(int n) const {
  return m_currentPoints.at(static_cast<std::size_t>(n)).first;
}

void CPEditorPanel::OnListItemSelected(wxListEvent& event) {
  // The row was marked by code that keeps m_selectedPoint itself.
  if (m_rebuildingList) return;
  const long row = event.GetIndex();
  if (row < 0) {
    m_deleteButton->Disable();
    return;
  }
  SelectLocalPoint(static_cast<int>(row));
  ChangeState(kNoEntry);
}

void CPEditorPanel::OnListItemFocused(wxListEvent&) {
  // Focus can arrive without a selected row. OnDeleteButton then finds none, rings the bell and
  // turns the button off again.
  if (!m_rebuildingList) m_deleteButton->Enable();
}

void CPEditorPanel::OnListKeyDown(wxListEvent& event) {
  const int key = event.GetKeyCode();
  if (key == WXK_DELETE || key == WXK_NUMPAD_DELETE) {
    // Delete on the keyboard takes the button's path by a direct call, so it works, with the same
    // checks, while the button is disabled.
    wxCommandEvent click(wxEVT_BUTTON, ID_DELETE);
    OnDeleteButton(click);
    return;
  }
  event.Skip();
}

void CPEditorPanel::OnDeleteButton(wxCommandEvent&) {
  // During an entry, delete cancels the points being placed and leaves the stored ones alone.
  if (m_entryState != kNoEntry) {
    ChangeState(kNoEntry);
    return;
  }
  const long row = m_pointList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  LmqData* store = Store();
  if (row < 0 || static_cast<std::size_t>(row) >= m_currentPoints.size() || !store) {
    wxBell();
    m_deleteButton->Disable();
    return;
  }
  store->RemoveControlPoint(LocalToGlobal(static_cast<int>(row)));
  // Removing a point can shift the numbers of those behind it, so the pairs of row and project
  // number are read again before anything else uses them.
  UpdateDisplay(false);
  m_deleteButton->Enable(m_selectedPoint != -1);
  RefreshCanvases();
}

// ---- zoom and scrolling ----

void CPEditorPanel::StepZoom(int id, int step) {
  wxSlider* slider = SliderOf(id);
  // The scale stays where the slider can show it.
  const int v = std::clamp(slider->GetValue() + step, kMinZoom, kMaxZoom);
  slider->SetValue(v);
  CanvasOf(id)->SetScale(v / 100.0, false);
}

void CPEditorPanel::OnZoomInButton(wxCommandEvent& event) { StepZoom(event.GetId(), 1); }
void CPEditorPanel::OnZoomOutButton(wxCommandEvent& event) { StepZoom(event.GetId(), -1); }

void CPEditorPanel::OnBestFitButton(wxCommandEvent& event) {
  MPImageCtrl* canvas = CanvasOf(event.GetId());
  canvas->FitToWindow(false);
  // The cast drops the fraction: a fitted scale of 0.376 puts the slider at 37, while the canvas
  // keeps 0.376.
  SliderOf(event.GetId())->SetValue(static_cast<int>(canvas->GetScale() * 100));
}

void CPEditorPanel::OnZoomSlider(wxScrollEvent& event) {
  CanvasOf(event.GetId())->SetScale(event.GetPosition() / 100.0, false);
}

// The way back from canvas to slider. As SetValue raises no scroll event, this does not return to
// the canvas.
void CPEditorPanel::OnCanvasZoom(wxImageZoomEvent& event) {
  SliderOf(event.GetId())->SetValue(static_cast<int>(event.GetScale() * 100));
}

// Fits the side's two bars to the canvas after a zoom or a move. A bar that is not needed is
// disabled, not hidden, so the layout stays still.
void CPEditorPanel::OnCanvasScrollBar(ScrollBarEvent& event) {
  const bool left = event.GetId() == ID_LEFT_CANVAS;
  MPImageCtrl* canvas = left ? m_leftCanvas : m_rightCanvas;
  const wxSize client = canvas->GetClientSize();
  auto setBar = [](wxScrollBar* bar, bool needed, int scaled, int window, int offset) {
    if (!needed) {
      bar->Disable();
      return;
    }
    bar->Enable();
    // The offset counts from the centre of the picture, the bar from its start. For a picture 1000
    // wide in a window of 400, offset 0 gives thumb position 300, -300 gives 0 and 300 gives 600,
    // the end of the range.
    bar->SetScrollbar((scaled - window) / 2 + offset, window, scaled, window);
  };
  setBar(left ? m_leftHScroll : m_rightHScroll, event.IsHorizontalNeeded(),
         event.GetScaledWidth(), client.x, event.GetOffsetX());
  setBar(left ? m_leftVScroll : m_rightVScroll, event.IsVerticalNeeded(),
         event.GetScaledHeight(), client.y, event.GetOffsetY());
}

void CPEditorPanel::OnScroll(wxScrollEvent& event) {
  const int id = event.GetId();
  auto* bar = wxDynamicCast(event.GetEventObject(), wxScrollBar);
  if (!bar) return;
  MPImageCtrl* canvas = CanvasOf(id);
  const bool horizontal = id == ID_LEFT_HSCROLL || id == ID_RIGHT_HSCROLL;
  const double s = canvas->GetScale();
  const wxSize image = canvas->GetImageSize();
  const int p = bar->GetThumbPosition();
  const int t = bar->GetThumbSize();
  // Starting from the present offset keeps the other direction where it is, since one bar changes
  // one part.
  wxRealPoint offset = canvas->GetViewOffset();
  // The reverse of the sum in OnCanvasScrollBar, so both must change together: position 300 with a
  // thumb of 400 on a scaled width of 1000 gives 300 - 500 + 200 = 0, the centre.
  if (horizontal)
    offset.x = p - s * image.x * 0.5 + t / 2;
  else
    offset.y = p - s * image.y * 0.5 + t / 2;
  canvas->ScrollToOffset(offset, false);
}

// ---- keys and the information text ----

void CPEditorPanel::OnKey(wxKeyEvent& event) {
  if (event.ShiftDown()) {
    wxLogMessage("shift down");
    return;
  }
  // Lets wxWidgets go on with the key; without it a key press would not lead to a character event.
  event.Skip();
}

// Writes the image numbers in one run, each as a link whose address is the number itself. A set is
// sorted, so the groups {2, 0} and {1} come out as "0 2 1 ".
void CPEditorPanel::ShowConnectedGroups(std::vector<std::set<unsigned>> groups) {
  m_info->Clear();
  wxRichTextAttr link;
  link.SetTextColour(*wxBLUE);
  link.SetFontUnderlined(true);
  for (const auto& group : groups) {
    for (unsigned n : group) {
      const wxString number = wxString::Format("%u", n);
      m_info->BeginStyle(link);
      m_info->BeginURL(number);
      m_info->WriteText(number);
      // Closed in reverse order of opening, as the control keeps its styles on a stack. The space
      // comes after both, so it is neither underlined nor part of the link.
      m_info->EndURL();
      m_info->EndStyle();
      m_info->WriteText(" ");
    }
  }
}
