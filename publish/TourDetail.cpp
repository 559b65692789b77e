#include "publish/TourDetail.h"

#include <algorithm>
#include <cmath>

#include <json/json.h>

#include "publish/Html5PublishParams.h"

namespace tour_detail {

namespace {

constexpr int kDark = 12;             // the largest channel of a pixel outside the photos
constexpr double kLeastGap = 10.0;    // degrees of empty columns that make a panorama partial
constexpr double kPoleMargin = 2.0;   // degrees from a pole that still reach it

bool ranges(const std::vector<double>& r, double lo, double init, double hi) {
  return r.size() == 3 && r[0] == lo && r[1] == init && r[2] == hi;
}

}  // namespace

Coverage coverageOf(const unsigned char* rgb, int width, int height) {
  Coverage c;
  if (!rgb || width <= 0 || height <= 0) return c;
  std::vector<char> column(static_cast<size_t>(width), 0);
  int top = -1, bottom = -1;
  for (int y = 0; y < height; ++y) {
    const unsigned char* p = rgb + static_cast<size_t>(y) * width * 3;
    bool any = false;
    for (int x = 0; x < width; ++x, p += 3)
      if (std::max({p[0], p[1], p[2]}) > kDark) column[static_cast<size_t>(x)] = any = true;
    if (any) {
      if (top < 0) top = y;
      bottom = y;
    }
  }
  if (top < 0) return c;  // nothing at all: leave the view free

  // The widest run of empty columns, counted round the seam.
  int start = -1, best = 0, bestEnd = 0;
  for (int i = 0; i < 2 * width; ++i) {
    if (!column[static_cast<size_t>(i % width)]) {
      if (start < 0) start = i;
      if (i - start + 1 > best && i - start + 1 <= width) {
        best = i - start + 1;
        bestEnd = i;
      }
    } else {
      start = -1;
    }
  }
  const double perColumn = 360.0 / width, perRow = 180.0 / height;
  if (best * perColumn >= kLeastGap) {
    // The photos run from the column after the gap round to the column before it.
    const int first = (bestEnd + 1) % width;
    const int last = ((bestEnd - best) % width + width) % width;
    c.panMin = first * perColumn - 180;
    c.panMax = (last + 1) * perColumn - 180;
    c.partial = true;
  }
  c.tiltMin = top * perRow - 90;
  c.tiltMax = (bottom + 1) * perRow - 90;
  if (c.tiltMin <= -90 + kPoleMargin) c.tiltMin = -90;
  if (c.tiltMax >= 90 - kPoleMargin) c.tiltMax = 90;
  c.partial = c.partial || c.tiltMin > -90 || c.tiltMax < 90;
  return c;
}

bool panTiltLeftOpen(const Html5PublishParams& params) {
  return ranges(params.panRange, -180, 0, 180) && ranges(params.tiltRange, -90, 0, 90);
}

bool zoomLeftOpen(const Html5PublishParams& params) {
  return params.fovRange.size() == 3 && params.fovRange[0] == 10;
}

std::string script(const Detail& detail) {
  Json::Value root(Json::objectValue);
  if (!detail.levels.empty()) {
    Json::Value& tiles = root["tiles"];
    tiles["size"] = detail.tileSize;
    tiles["path"] = detail.tilePath;
    tiles["ext"] = "jpg";
    for (int level : detail.levels) tiles["levels"].append(level);
  }
  if (detail.coverage.partial) {
    Json::Value& c = root["coverage"];
    // Whole tenths of a degree: enough for a bound, and the text stays short.
    const auto tenth = [](double v) { return std::round(v * 10) / 10; };
    c["panMin"] = tenth(detail.coverage.panMin);
    c["panMax"] = tenth(detail.coverage.panMax);
    c["tiltMin"] = tenth(detail.coverage.tiltMin);
    c["tiltMax"] = tenth(detail.coverage.tiltMax);
  }
  root["limitZoom"] = detail.limitZoom;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return "var VTdetail=" + Json::writeString(writer, root) + ";\n";
}

}  // namespace tour_detail
