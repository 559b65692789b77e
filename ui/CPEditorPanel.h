// The "Match Point" page: two project images side by side, each chosen on its own tab strip,
// the control points that join exactly that pair, listed with their coordinates and error;
// the user adds a point with one click on each image, moves one by dragging and deletes one.
// Every edit goes straight into the project data; the page keeps only a view of the pair.
#pragma once

#include "panodata/ControlPoint.h"

#include <wx/panel.h>

#include <set>
#include <utility>
#include <vector>

class CPEvent;
class FlatBitmapButton;
class ImageTabEvent;
class ImageTabStrip;
class LmqData;
class MPImageCtrl;
class ScrollBarEvent;
class qvCommonEvent;
class wxImageZoomEvent;
class wxListCtrl;
class wxListEvent;
class wxRichTextCtrl;
class wxScrollBar;
class wxScrollEvent;
class wxSlider;

class CPEditorPanel : public wxPanel {
 public:
  enum Ids {
    ID_LEFT_TABS = 2726,
    ID_RIGHT_TABS = 2727,
    ID_POINT_LIST = 2728,
    ID_DELETE = 2736,
    ID_LEFT_HSCROLL = 2742,
    ID_LEFT_VSCROLL = 2743,
    ID_RIGHT_HSCROLL = 2744,
    ID_RIGHT_VSCROLL = 2745,
    ID_LEFT_CANVAS = 2746,
    ID_RIGHT_CANVAS = 2747,
    ID_LEFT_SLIDER = 10058,
    ID_LEFT_ZOOM_IN = 10059,
    ID_LEFT_ZOOM_OUT = 10060,
    ID_LEFT_BEST_FIT = 10061,
    ID_RIGHT_SLIDER = 10062,
    ID_RIGHT_ZOOM_IN = 10063,
    ID_RIGHT_ZOOM_OUT = 10064,
    ID_RIGHT_BEST_FIT = 10065,
  };
  // Entry of a new point pair.
  enum EntryState { kNoEntry = 0, kLeftPlaced = 1, kRightPlaced = 2, kBothPlaced = 5 };
  static constexpr int kMinZoom = 3;
  static constexpr int kMaxZoom = 400;

  CPEditorPanel() = default;
  bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
              const wxString& name = "panel");

  // Empties the page for a new set of images or a panorama.
  void Clear();
  // A tab on each strip at the image's number.
  void AddImage(const wxString& path, bool select);
  void RemoveImage(const wxString& path);
  // Shows the first two images after a load.
  void OnImagesLoaded();
  // Rebuilds the view of the shown pair from the project data.
  void UpdateDisplay(bool dropSelection);
  // The images connected by the last stitch, as links in the information text.
  void ShowConnectedGroups(std::vector<std::set<unsigned>> groups);

  int GetEntryState() const { return m_entryState; }
  int GetLeftImageNr() const { return m_leftImageNr; }
  int GetRightImageNr() const { return m_rightImageNr; }
  int GetSelectedPoint() const { return m_selectedPoint; }
  const std::set<unsigned>& GetMirrored() const { return m_mirrored; }
  MPImageCtrl* GetLeftCanvas() const { return m_leftCanvas; }
  MPImageCtrl* GetRightCanvas() const { return m_rightCanvas; }
  ImageTabStrip* GetLeftTabs() const { return m_leftTabs; }
  ImageTabStrip* GetRightTabs() const { return m_rightTabs; }
  wxListCtrl* GetPointList() const { return m_pointList; }
  wxRichTextCtrl* GetInfoText() const { return m_info; }
  FlatBitmapButton* GetDeleteButton() const { return m_deleteButton; }
  wxSlider* GetSlider(bool left) const { return left ? m_leftSlider : m_rightSlider; }
  wxScrollBar* GetScrollBar(bool left, bool horizontal) const;

 private:
  using CurrentPoint = std::pair<unsigned, ZerivBase::ControlPoint>;

  void CreateControls();
  void SetupListColumns();
  void AddImageTab(ImageTabStrip* strip, std::size_t position, bool select);
  bool RemoveImageTab(ImageTabStrip* strip, std::size_t position);
  void RenumberTabs();
  void ReshowAfterRenumbering();
  void ClearView();
  void SetLeftImage(int n);
  void SetRightImage(int n);
  void SetSideImage(bool left, int n);
  void ShowImage(MPImageCtrl* canvas, int n);
  void ChangeState(int state);
  void NewPointChange(const wxRealPoint& point, bool left);
  void AddNewPoint();
  void ClearSelection();
  void SelectLocalPoint(int n);
  void SelectGlobalPoint(unsigned g);
  int FindGlobalPoint(unsigned g) const;
  unsigned LocalToGlobal(int n) const;
  void RefreshCanvases();
  LmqData* Store() const;
  int ImageCount() const;
  MPImageCtrl* CanvasOf(int id) const;
  wxSlider* SliderOf(int id) const;
  void StepZoom(int id, int step);

  void OnCPEvent(CPEvent& event);
  void OnImageTabChanged(ImageTabEvent& event);
  void OnListItemSelected(wxListEvent& event);
  void OnListItemFocused(wxListEvent& event);
  void OnListKeyDown(wxListEvent& event);
  void OnColumnEndDrag(wxListEvent& event);
  void OnKey(wxKeyEvent& event);
  void OnChar(wxKeyEvent&) {}
  void OnDeleteButton(wxCommandEvent& event);
  void OnBestFitButton(wxCommandEvent& event);
  void OnZoomInButton(wxCommandEvent& event);
  void OnZoomOutButton(wxCommandEvent& event);
  void OnZoomSlider(wxScrollEvent& event);
  void OnCanvasZoom(wxImageZoomEvent& event);
  void OnCanvasScrollBar(ScrollBarEvent& event);
  void OnScroll(wxScrollEvent& event);
  void OnCommonEvent(qvCommonEvent& event);

  int m_entryState = kNoEntry;
  ImageTabStrip* m_leftTabs = nullptr;
  ImageTabStrip* m_rightTabs = nullptr;
  wxScrollBar* m_leftHScroll = nullptr;
  wxScrollBar* m_leftVScroll = nullptr;
  wxScrollBar* m_rightHScroll = nullptr;
  wxScrollBar* m_rightVScroll = nullptr;
  MPImageCtrl* m_leftCanvas = nullptr;
  MPImageCtrl* m_rightCanvas = nullptr;
  wxListCtrl* m_pointList = nullptr;
  FlatBitmapButton* m_deleteButton = nullptr;
  wxRichTextCtrl* m_info = nullptr;
  int m_leftImageNr = -1;
  int m_rightImageNr = -1;
  int m_selectedPoint = -1;
  std::vector<CurrentPoint> m_currentPoints;
  std::set<unsigned> m_mirrored;
  wxSlider* m_leftSlider = nullptr;
  wxSlider* m_rightSlider = nullptr;
  FlatBitmapButton* m_leftZoomIn = nullptr;
  FlatBitmapButton* m_leftZoomOut = nullptr;
  FlatBitmapButton* m_leftBestFit = nullptr;
  FlatBitmapButton* m_rightZoomIn = nullptr;
  FlatBitmapButton* m_rightZoomOut = nullptr;
  FlatBitmapButton* m_rightBestFit = nullptr;
  // The path of each tab; both strips hold the same tabs in image-number order.
  std::vector<wxString> m_tabPaths;
  bool m_rebuildingList = false;  // list events caused by our own rebuild are not the user's

  wxDECLARE_EVENT_TABLE();
};
