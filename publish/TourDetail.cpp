#include "publish/TourDetail.h"

#include <algorithm>
#include <cmath>

#include <json/json.h>

#include "publish/Html5PublishParams.h"

namespace tour_detail {

namespace {

constexpr int kDark = 6;              // the largest channel of a pixel outside the photos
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
  // The photos run from the column after the gap round to the column before it.
  const bool wholeTurn = best * perColumn < kLeastGap;
  int left = wholeTurn ? 0 : bestEnd + 1;
  int right = wholeTurn ? width - 1 : bestEnd + width - best;
  const bool boxed = !wholeTurn || top > 0 || bottom < height - 1;
  // The photos' outline is no rectangle: the box shrinks until each of its edges runs over
  // photos nearly all along, so that the view, bounded by it, shows no black. A whole sphere
  // keeps its box, whatever dark parts its scene has.
  const auto lit = [&](int x, int y) {
    const unsigned char* p = rgb + (static_cast<size_t>(y) * width + x % width) * 3;
    return std::max({p[0], p[1], p[2]}) > kDark;
  };
  const auto rowShare = [&](int y) {
    int n = 0;
    for (int x = left; x <= right; ++x) n += lit(x, y);
    return static_cast<double>(n) / (right - left + 1);
  };
  const auto columnShare = [&](int x) {
    int n = 0;
    for (int y = top; y <= bottom; ++y) n += lit(x, y);
    return static_cast<double>(n) / (bottom - top + 1);
  };
  constexpr double kFull = 0.95;
  for (bool moved = boxed; moved && left < right && top < bottom;) {
    moved = false;
    if (rowShare(top) < kFull) ++top, moved = true;
    if (rowShare(bottom) < kFull) --bottom, moved = true;
    if (!wholeTurn && columnShare(left) < kFull) ++left, moved = true;
    if (!wholeTurn && columnShare(right) < kFull) --right, moved = true;
  }
  if (!wholeTurn) {
    c.panMin = (left % width) * perColumn - 180;
    c.panMax = (right % width + 1) * perColumn - 180;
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
  writer["precision"] = 6;
  return "var VTdetail=" + Json::writeString(writer, root) + ";\n";
}

}  // namespace tour_detail
