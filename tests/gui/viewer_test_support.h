// Fixtures of the viewer's window tests: a panorama of coloured 30-degree blocks, a frame that
// holds a viewer, and pixel look-ups in what the viewer drew.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <cmath>
#include <cstdlib>

#include "ui/viewer/panoInteractiveCanvas.h"

namespace viewer_test {

// Starts the toolkit when no test main has done it yet.
class ViewerWxEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!wxTheApp) {
      static int argc = 1;
      static char name[] = "viewer_test";
      static char* argv[] = {name, nullptr};
      wxApp::SetInstance(new wxApp);
      ASSERT_TRUE(wxEntryStart(argc, argv));
      wxTheApp->CallOnInit();
    }
    wxInitAllImageHandlers();
  }
};
inline ::testing::Environment* const kViewerWxEnvironment =
    ::testing::AddGlobalTestEnvironment(new ViewerWxEnvironment);

// A toolkit assertion inside a viewer test fails the test instead of opening a dialog.
inline void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                         const wxString& msg) {
  ADD_FAILURE() << "toolkit assertion at " << file << ":" << line << " in " << func << ": " << cond << " " << msg;
}

// 12 x 6 blocks of 30 degrees; red and green tell the block apart, none is pure red or white.
inline wxColour BlockColour(int column, int row) {
  return wxColour(30 + 18 * column, 60 + 30 * row, 20 + 40 * ((column * 5 + row * 3) % 6));
}

inline wxImage BlockPanorama(int width = 3600, int height = 1800) {
  wxImage img(width, height);
  unsigned char* d = img.GetData();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const wxColour c = BlockColour(x * 12 / width, y * 6 / height);
      unsigned char* p = d + (static_cast<size_t>(y) * width + x) * 3;
      p[0] = c.Red();
      p[1] = c.Green();
      p[2] = c.Blue();
    }
  return img;
}

inline ::testing::AssertionResult SameColour(const wxImage& shot, int x, int y, const wxColour& want, int tolerance = 3) {
  const int r = shot.GetRed(x, y), g = shot.GetGreen(x, y), b = shot.GetBlue(x, y);
  if (std::abs(r - want.Red()) <= tolerance && std::abs(g - want.Green()) <= tolerance &&
      std::abs(b - want.Blue()) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << r << "," << g << "," << b
                                       << ", want " << int(want.Red()) << "," << int(want.Green()) << ","
                                       << int(want.Blue());
}

// Keeps a frame for people to look at when VELMORA_SCREENSHOT_DIR names a folder.
inline void SaveShot(const wxImage& shot, const char* name) {
  const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR");
  if (dir && *dir && shot.IsOk()) shot.SaveFile(wxString::FromUTF8(dir) + "/" + name + ".png", wxBITMAP_TYPE_PNG);
}

// Lets the toolkit handle what is queued (size, paint, focus) for a while.
inline void Pump(int milliseconds = 50) {
  wxStopWatch watch;
  do {
    wxTheApp->Yield(true);
    wxMilliSleep(2);
  } while (watch.Time() < milliseconds);
}

// A frame whose client area is one viewer of the given size, optionally beside other controls.
class ViewerWindow : public ::testing::Test {
 protected:
  void SetUp() override { m_oldAssert = wxSetAssertHandler(FailOnAssert); }
  void TearDown() override {
    if (frame) frame->Destroy();
    Pump(10);
    wxSetAssertHandler(m_oldAssert);
  }
  wxAssertHandler_t m_oldAssert = nullptr;

  panoInteractiveCanvas* Open(int width = 800, int height = 400, bool show = true) {
    frame = new wxFrame(nullptr, wxID_ANY, "viewer");
    canvas = new panoInteractiveCanvas(frame, nullptr, wxID_ANY, wxDefaultPosition, wxSize(width, height));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(canvas, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->SetClientSize(width, height);
    if (show) ShowFrame();
    return canvas;
  }

  void ShowFrame() {
    frame->Show();
    frame->Raise();
    Pump(150);
  }

  wxImage Shot() { return canvas->RenderToImage(); }

  // Mouse events as the toolkit delivers them to the canvas.
  void Mouse(wxEventType type, int x, int y, int wheel = 0) {
    wxMouseEvent e(type);
    e.SetEventObject(canvas);
    e.SetPosition(wxPoint(x, y));
    e.m_leftDown = type == wxEVT_LEFT_DOWN || (type == wxEVT_MOTION && leftHeld);
    if (type == wxEVT_LEFT_DOWN) leftHeld = true;
    if (type == wxEVT_LEFT_UP) leftHeld = false;
    e.m_wheelRotation = wheel;
    e.m_wheelDelta = 120;
    e.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
    canvas->ProcessWindowEvent(e);
  }

  void Tick() {
    wxTimer timer;
    wxTimerEvent tick(timer);
    canvas->OnTimer(tick);
  }

  wxFrame* frame = nullptr;
  panoInteractiveCanvas* canvas = nullptr;
  bool leftHeld = false;
};

// The block under panorama angles as ScreenToYawPitch gives them, and how far (degrees) the
// direction lies from the nearest block edge.
struct BlockAt {
  int column, row;
  double edgeGap;
};

inline BlockAt BlockOfDirection(const ViewAngles& r) {
  double lon = std::fmod(r.yaw + 360, 360);  // from the left edge
  const double lat = r.pitch;                 // from the top
  const int column = std::min(11, static_cast<int>(lon / 30));
  const int row = std::min(5, static_cast<int>(lat / 30));
  const double gapLon = std::min(lon - 30 * column, 30 * (column + 1) - lon);
  const double gapLat = std::min(lat - 30 * row, 30 * (row + 1) - lat);
  return {column, row, std::min(gapLon, gapLat)};
}

}  // namespace viewer_test
