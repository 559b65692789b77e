/*
 * Joins the thumbnails, lens settings, circle controls and crop view of the source photos and
 * carries changes between them. A selected thumbnail is looked up in g_lmqData and loaded into the
 * crop view; a chosen lens type is tried on the first photo and its settings go to all of them. A
 * circle changed in one panel is passed to the other and stored in the project, with the event's
 * id telling where it came from. g_lmqData may be null, and the lookups and stores here then do
 * nothing.
 */
#include "ui/StitchImagePanel.h"

#include <wx/msgdlg.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "shell/AppPaths.h"
#include "photos/OriginalImage.h"
#include "shell/events/CircleChangeEvent.h"
#include "shell/events/qvCommonEvent.h"
#include "shell/events/wxThumbOperateEvent.h"
#include "stitch/LmqData.h"
#include "stitch/lens/LensTypeDetector.h"
#include "stitch/lens/ProjectLens.h"
#include "ui/CircleAdjustPnl.h"
#include "ui/CropViewPnl.h"
#include "ui/LensSettingPnl.h"
#include "ui/ThumbnailOperatePnl.h"
#include "ui/ThumbnailView.h"

StitchImagePanel::StitchImagePanel(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                   const wxSize& size, long style)
    : wxPanel(parent, id, pos, size, style, "panel") {
  Freeze();
  CreateControls();
  Layout();
  Thaw();
  // Selections are taken from this panel's own thumbnail view alone; the three handlers below
  // accept any id and sort out the sender themselves where it matters.
  Bind(qvEVT_THUMB_SELECTED, &StitchImagePanel::OnThumbnailSelected, this, ID_THUMBNAILS);
  Bind(qvEVT_THUMB_OPERATE, &StitchImagePanel::OnThumbOperate, this);
  Bind(qvEVT_CIRCLE_CHANGE, &StitchImagePanel::OnCircleChange, this);
  Bind(qvEVT_COMMON, &StitchImagePanel::OnCommonEvent, this);
}

void StitchImagePanel::CreateControls() {
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  auto* left = new wxBoxSizer(wxVERTICAL);
  top->Add(left, 2, wxEXPAND | wxALL, 0);

  auto* group = new wxStaticBoxSizer(wxVERTICAL, this, _("Source Image"));
  left->Add(group, 2, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
  // Controls inside a static box sizer are made children of the box itself, as wxWidgets
  // recommends, so that they draw and take the mouse properly.
  wxWindow* box = group->GetStaticBox();
  // As tall as its buttons: a fixed 300 pixels would push the thumbnails down.
  m_operate = new ThumbnailOperatePnl(box, wxID_ANY, wxDefaultPosition, wxSize(400, -1),
                                      wxTAB_TRAVERSAL);
  group->Add(m_operate, 0, wxEXPAND | wxALL, 0);
  auto* thumbRow = new wxBoxSizer(wxHORIZONTAL);
  group->Add(thumbRow, 2, wxEXPAND | wxALL, 0);
  m_thumbnails = new ThumbnailView(box, ID_THUMBNAILS, wxDefaultPosition, wxSize(500, 400));
  m_thumbnails->SetBackgroundColour(*wxBLACK);
  thumbRow->Add(m_thumbnails, 2, wxEXPAND | wxALL, 0);

  auto* lensRow = new wxBoxSizer(wxHORIZONTAL);
  left->Add(lensRow, 0, wxEXPAND | wxALL, 0);
  m_lensSetting = new LensSettingPnl(this, ID_LENS_SETTINGS);
  lensRow->Add(m_lensSetting, 2, wxEXPAND | wxALL, 0);
  m_circleAdjust = new CircleAdjustPnl(this, ID_CIRCLE_ADJUST, wxDefaultPosition, wxDefaultSize,
                                       wxTAB_TRAVERSAL | wxBORDER_NONE);
  lensRow->Add(m_circleAdjust, 2, wxEXPAND | wxALL, 0);

  m_cropView = new CropViewPnl(this, ID_CROP_VIEW, wxDefaultPosition, wxSize(400, 300),
                               wxTAB_TRAVERSAL);
  top->Add(m_cropView, 3, wxEXPAND | wxALL, 0);
  SetSizer(top);
}

void StitchImagePanel::ClearImages() {
  m_thumbnails->Clear();
  m_cropView->ClearImage();
  m_lensSetting->Clear();
}

bool StitchImagePanel::AddThumbnail(OriginalImage* image) {
  // The full file name identifies a thumbnail, while the label shows just its last part: a/1.jpg
  // and b/1.jpg both get in and both read 1.jpg. A null image or a name already listed is refused.
  if (!image || m_thumbnails->FindByFileName(image->GetFileName()) >= 0) return false;
  std::shared_ptr<wxImage> picture = image->getImage();
  // A photo without a picture still gets its entry, with an empty wxImage in its place.
  m_thumbnails->Append(picture ? *picture : wxImage(),
                       wxFileName(image->GetFileName()).GetFullName(), image->GetFileName());
  m_thumbnails->Refresh();
  return true;
}

void StitchImagePanel::ShowImage(const wxString& path) {
  if (path.empty()) {
    m_cropView->ClearImage();
    return;
  }
  OriginalImage* image = g_lmqData ? g_lmqData->FindImage(path) : nullptr;
  // A path the project does not know leaves both the selection and the crop view as they are; an
  // empty path clears the view.
  if (!image) return;
  m_thumbnails->SelectFileName(path);
  m_cropView->SetImage(image, true);
}

void StitchImagePanel::OnThumbnailSelected(wxCommandEvent& event) {
  const wxString path = event.GetString();
  if (path.empty()) {
    m_cropView->ClearImage();
    return;
  }
  OriginalImage* image = g_lmqData ? g_lmqData->FindImage(path) : nullptr;
  if (image) m_cropView->SetImage(image, true);
}

void StitchImagePanel::OnThumbOperate(wxThumbOperateEvent& event) {
  const ThumbnailItem* item = m_thumbnails->GetItem(m_thumbnails->GetCurrent());
  // The operation works on the current thumbnail, which the sender does not name, so a copy with
  // the file name filled in goes to the parent. The name is empty when no thumbnail is current.
  wxThumbOperateEvent up(event);
  up.SetString(item ? item->fileName : wxString());
  if (GetParent()) wxPostEvent(GetParent()->GetEventHandler(), up);
}

void StitchImagePanel::OnCommonEvent(qvCommonEvent& event) {
  // The id is checked too, so a lens type from another sender does not start a detection.
  if (event.GetCode() == qvEVENT_LENS_TYPE && event.GetId() == ID_LENS_SETTINGS) {
    ApplyChosenType(event.GetValue());
  } else if (event.GetCode() == qvEVENT_IMAGE_CHANGED) {
    wxPostEvent(m_cropView->GetEventHandler(), event);
    wxPostEvent(m_circleAdjust->GetEventHandler(), event);
  }
}

void StitchImagePanel::ApplyChosenType(int type) {
  OriginalImage* first = g_lmqData ? g_lmqData->GetFirstImage() : nullptr;
  LensTypeDetector detector(this, wxString(AppPaths::LensDatabaseFile().string()));
  LensSettings settings;
  // The type goes in by address, so the code below uses whatever value the detection leaves there.
  // If there is no photo or the detection fails, the stored settings stay and the panels merely
  // switch to the type.
  if (first && DetectPhotoLens(detector, *first, &type, settings)) {
    g_lmqData->ApplyLensSettingsToAll(settings);
    m_lensSetting->SetHFov(settings.hfov);
    // The box is modal and would hold up the updates below, so it waits for the event loop. The
    // text is copied into the lambda because the detector is gone by then.
    if (!detector.hfovNotice().empty())
      CallAfter([this, text = wxString::FromUTF8(detector.hfovNotice())] {
        wxMessageBox(text, _("Velmora Software"), wxOK | wxICON_EXCLAMATION, this);
      });
    // The circle panels show the circle that was just stored, as after a detection.
    if (type == 2 || type == 5) {
      // This id picks the branch of OnCircleChange that updates both panels without storing, as
      // ApplyLensSettingsToAll has already stored the circle.
      CircleChangeEvent found(ID_MAIN_FRAME);
      found.SetValid(true);
      found.SetImageType(type);
      found.SetCircle(settings.circleCentreX, settings.circleCentreY, settings.circleRadius);
      OnCircleChange(found);
    }
  }
  m_circleAdjust->ShowByImageType(type);
  m_cropView->SetImageType(type);
}

void StitchImagePanel::OnCircleChange(CircleChangeEvent& event) {
  // Both panels and the project get the same whole pixels: a centre at 812.7 becomes 812
  // everywhere. The copy keeps the sender's id and the image type.
  CircleChangeEvent truncated(event);
  truncated.SetCircle(static_cast<int>(event.GetCenterX()), static_cast<int>(event.GetCenterY()),
                      static_cast<int>(event.GetRadius()));
  switch (event.GetId()) {
    case ID_CIRCLE_ADJUST:
      // The circle goes to the other panel and not back to its sender, which would otherwise
      // answer its own change.
      wxPostEvent(m_cropView->GetEventHandler(), truncated);
      StoreCircle(truncated);
      break;
    case ID_MAIN_FRAME:
      m_cropView->SetCircle(truncated.GetCenterX(), truncated.GetCenterY(),
                            truncated.GetRadius(), event.GetImageType());
      // Posted rather than called, so after a lens choice it arrives once ShowByImageType has set
      // up the circle panel.
      wxPostEvent(m_circleAdjust->GetEventHandler(), truncated);
      break;
    default:  // the crop view, and anything else
      wxPostEvent(m_circleAdjust->GetEventHandler(), truncated);
      StoreCircle(truncated);
      break;
  }
}

void StitchImagePanel::StoreCircle(const CircleChangeEvent& event) {
  if (!g_lmqData) return;
  const int x = static_cast<int>(event.GetCenterX());
  const int y = static_cast<int>(event.GetCenterY());
  // With this option on, the circle is stored without naming a photo; otherwise it belongs to the
  // current thumbnail, and with none current nothing is stored.
  if (m_circleAdjust->IsApplyToAll()) {
    g_lmqData->SetFisheyeCircle(x, y, event.GetRadius(), wxString());
    return;
  }
  const ThumbnailItem* item = m_thumbnails->GetItem(m_thumbnails->GetCurrent());
  if (item) g_lmqData->SetFisheyeCircle(x, y, event.GetRadius(), item->fileName);
}
