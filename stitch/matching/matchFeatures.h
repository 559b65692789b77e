// Turns the key points of all images of a stitch run into control points: nearest
// neighbours of every descriptor in one kd-tree, unambiguous matches per ordered image
// pair, the homography filter, and at most 30 of the best per pair in crop pixels.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "panodata/ControlPoint.h"
#include "photos/DetectionLook.h"
#include "stitch/matching/DetectionParams.h"
#include "stitch/zsift/KeyPoint.h"

class virProgress;

// names holds one image file name per key point; each key point's imageIndex lies in
// 0..imageCount-1. out is cleared first. False when there are no key points or the input
// does not fit together (an error line says why); true otherwise, also when cancelled.
bool matchFeatures(const std::vector<std::string>& names, int imageCount,
                   std::vector<boost::shared_ptr<zsift::KeyPoint>> keyPoints,
                   const DetectionParams& params, int progressStart, int progressEnd,
                   virProgress* progress, std::vector<ZerivBase::ControlPoint>& out);

// What a caller may choose about a matching run; the results do not depend on threads.
struct MatchSettings {
  int threads = 0;  // 0: one per processor this process may use
  // Seeds the homography filter of each image pair; empty: the time in seconds. May be
  // called from several threads at once.
  std::function<std::uint32_t()> seed;
  // The detection pictures made small, one per image (null where unknown). With them, matches
  // that keep their pixel place in two photos that are not one view are dropped (a date stamp,
  // dust, JPEG blocks over a clear sky), and a pair whose homography claims an overlap that
  // does not look alike makes no points; without them neither is checked.
  std::vector<std::shared_ptr<const DetectionLook>> looks;
  // Told, on the calling thread and in pair order, what was dropped and why.
  std::function<void(const std::string&)> note;
};

bool matchFeatures(const std::vector<std::string>& names, int imageCount,
                   std::vector<boost::shared_ptr<zsift::KeyPoint>> keyPoints,
                   const DetectionParams& params, int progressStart, int progressEnd,
                   virProgress* progress, std::vector<ZerivBase::ControlPoint>& out,
                   const MatchSettings& settings);
