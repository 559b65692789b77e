/*
 * Keeps one scaled copy of the picture and paints it from there. SetImage validates the source and
 * passes it to ScaleImage, which works out size and offsets for the client area of that moment;
 * OnPaint only draws the result. A failure text replaces the picture, and each successful SetImage
 * clears it again.
 */
#include "ui/raw/ImageViewer.h"

#include <wx/dcbuffer.h>

#include <algorithm>

wxIMPLEMENT_DYNAMIC_CLASS(ImageViewer, wxWindow);

wxBEGIN_EVENT_TABLE(ImageViewer, wxWindow)
  EVT_PAINT(ImageViewer::OnPaint)
  EVT_ERASE_BACKGROUND(ImageViewer::OnEraseBackground)
wxEND_EVENT_TABLE()

ImageViewer::ImageViewer(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                         const wxSize& size, long style) {
  // wxAutoBufferedPaintDC in OnPaint requires this style.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Create(parent, id, pos, size, style, "panel");
}

ImageViewer::~ImageViewer() = default;

wxSize ImageViewer::ScaledSize() const {
  return HasImage() ? scaled_->GetSize() : wxSize(0, 0);
}

bool ImageViewer::SetImage(const wxImage& image) {
  if (!image.IsOk() || image.GetWidth() <= 0 || image.GetHeight() <= 0) return false;
  failure_.clear();
  imageWidth_ = image.GetWidth();
  imageHeight_ = image.GetHeight();
  ScaleImage(image, imageWidth_, imageHeight_);
  return true;
}

void ImageViewer::ShowFailure(const wxString& text) {
  failure_ = text;
  // OnPaint prefers a picture to the text, so the picture has to go.
  scaled_.reset();
  Refresh();
}

void ImageViewer::ScaleImage(const wxImage& image, int w, int h) {
  const wxSize client = GetClientSize();
  // The smaller ratio makes both sides fit: 400x300 in a 200x200 window gives min(0.667, 0.5) =
  // 0.5, so 200x150 at offset (0, 25).
  scale_ = std::min(static_cast<double>(client.y) / h, static_cast<double>(client.x) / w);
  const int sw = static_cast<int>(w * scale_);
  const int sh = static_cast<int>(h * scale_);
  scaled_.reset();
  if (sw > 0 && sh > 0)  // a window not laid out yet has no room
    scaled_ = std::make_unique<wxImage>(image.Scale(sw, sh, wxIMAGE_QUALITY_HIGH));
  offsetX_ = (client.x - sw) / 2;
  offsetY_ = (client.y - sh) / 2;
  Refresh();
}

void ImageViewer::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize client = GetClientSize();
  dc.SetBrush(wxBrush(wxColour(192, 192, 192)));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(0, 0, client.x, client.y);
  if (HasImage()) {
    dc.DrawBitmap(wxBitmap(*scaled_), offsetX_, offsetY_, false);
  } else if (!failure_.empty()) {
    dc.SetTextForeground(wxColour(120, 0, 0));
    wxCoord tw = 0, th = 0;
    dc.GetMultiLineTextExtent(failure_, &tw, &th);
    // Text larger than the window starts at 5, keeping its beginning visible.
    dc.DrawText(failure_, std::max(5, (client.x - tw) / 2), std::max(5, (client.y - th) / 2));
  }
}
