// Shows one image scaled to fit the window and centred on a grey ground, or, when a preview
// failed, the reason in place of a picture that would pass for the new one.
#pragma once

#include <wx/image.h>
#include <wx/window.h>

#include <memory>

class ImageViewer : public wxWindow {
 public:
  ImageViewer() = default;
  ImageViewer(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = 0);
  ~ImageViewer() override;

  // False for an invalid image (the shown one stays). The caller keeps the image.
  bool SetImage(const wxImage& image);
  // Drops the picture and shows the text instead.
  void ShowFailure(const wxString& text);

  // For tests: what is shown.
  bool HasImage() const { return scaled_ && scaled_->IsOk(); }
  wxSize ScaledSize() const;
  wxPoint Offset() const { return wxPoint(offsetX_, offsetY_); }
  const wxString& Failure() const { return failure_; }

 private:
  void ScaleImage(const wxImage& image, int w, int h);
  void OnPaint(wxPaintEvent& event);
  void OnEraseBackground(wxEraseEvent&) {}

  int imageWidth_ = 0;
  int imageHeight_ = 0;
  int offsetX_ = 0;
  int offsetY_ = 0;
  std::unique_ptr<wxImage> scaled_;
  double scale_ = 0;
  wxString failure_;

  wxDECLARE_DYNAMIC_CLASS(ImageViewer);
  wxDECLARE_EVENT_TABLE();
};
