// Fixtures of the conversion tests: a synthetic panorama whose every pixel encodes its own
// direction, a progress worker whose events are recorded, and a recording event handler.
#pragma once

#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "shell/ProgressThrdExt.h"
#include "shell/ProgressWapper.h"
#include "shell/events/qvCommonEvent.h"
#include "tests/shell/app_shell_test_support.h"

namespace publish_test {

inline void EnsureWxWithImages() {
  static bool done = false;
  app_test::EnsureWx();
  if (!done) {
    wxInitAllImageHandlers();
    done = true;
  }
}

inline unsigned char toByte(double v) {
  return static_cast<unsigned char>(std::clamp(std::lround(v), 0L, 255L));
}

// The colour of the direction (longitude phi, colatitude theta): R, G, B = 128 + 110 x, y, z,
// with x toward longitude 0, y toward longitude pi/2 and z toward the top pole. With `texture`
// a pattern of 50 sin(18x) sin(18y) sin(18z) is added to R and G and taken from B.
inline void directionColour(double phi, double theta, bool texture, unsigned char* rgb) {
  const double x = std::sin(theta) * std::cos(phi);
  const double y = std::sin(theta) * std::sin(phi);
  const double z = std::cos(theta);
  const double t = texture ? 50 * std::sin(18 * x) * std::sin(18 * y) * std::sin(18 * z) : 0.0;
  rgb[0] = toByte(128 + 110 * x + t);
  rgb[1] = toByte(128 + 110 * y + t);
  rgb[2] = toByte(128 + 110 * z - t);
}

// A 2H x H equirectangular field: pixel (c, r) holds the colour of longitude (c + 1) pi / H,
// colatitude r pi / H (where the sphere-to-cube sampler reads each direction).
inline std::vector<unsigned char> directionField(int height, bool texture = false) {
  const int width = 2 * height;
  std::vector<unsigned char> px(static_cast<size_t>(width) * height * 3);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c)
      directionColour((c + 1) * M_PI / height, r * M_PI / height, texture,
                      &px[(static_cast<size_t>(r) * width + c) * 3]);
  return px;
}

inline wxImage fieldImage(int height, bool texture = false) {
  std::vector<unsigned char> px = directionField(height, texture);
  auto* data = static_cast<unsigned char*>(std::malloc(px.size()));
  std::copy(px.begin(), px.end(), data);
  return wxImage(2 * height, height, data);
}

struct BufferDeleter {
  void operator()(unsigned char* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<unsigned char, BufferDeleter>;

struct Recorded {
  int code;
  int value;
  double percent;
  std::string text;
  int width = 0;  // of an image payload, which the recorder frees
  int height = 0;
};

// Stands in for the frame or the preview page: records every qvCommonEvent it is sent.
class RecordingHandler : public wxEvtHandler {
 public:
  RecordingHandler() {
    Bind(qvEVT_COMMON, [this](qvCommonEvent& e) {
      Recorded r{e.GetCode(), e.GetValue(), e.GetRealValue(), e.GetString().utf8_string()};
      if (auto* image = static_cast<wxImage*>(e.GetPayload())) {
        r.width = image->GetWidth();
        r.height = image->GetHeight();
        delete image;
      }
      events.push_back(r);
    });
  }
  int count(int code) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [&](const Recorded& r) { return r.code == code; }));
  }
  const Recorded* find(int code) const {
    for (const Recorded& r : events)
      if (r.code == code) return &r;
    return nullptr;
  }
  // The percentages that reached the "dialog" (1007 and 1009), in order.
  std::vector<int> percents() const {
    std::vector<int> out;
    for (const Recorded& r : events)
      if (r.code == qvEVENT_PROGRESS || r.code == qvEVENT_PROGRESS_OVER)
        out.push_back(static_cast<int>(r.percent));
    return out;
  }
  std::vector<Recorded> events;
};

// A progress worker feeding a recording handler, started active.
struct RecordedProgress {
  RecordedProgress() {
    EnsureWxWithImages();
    worker.Start(true);
    // The mappers skip a repeat of the process-wide last percentage: start from a known one.
    // Whatever that was, of 1 then 0 at least the 0 is sent.
    ProgressWapper(&worker, 0, 100).Update(1);
    ProgressWapper(&worker, 0, 100).Update(0);
    app_test::PumpUntil([&] {
      return !handler.events.empty() && handler.events.back().percent == 0.0;
    });
    handler.events.clear();
  }
  bool waitFor(int code, int n = 1) {
    return app_test::PumpUntil([&] { return handler.count(code) >= n; },
                               std::chrono::seconds(60));
  }
  RecordingHandler handler;
  ProgressThrdExt worker{&handler};
};

}  // namespace publish_test
