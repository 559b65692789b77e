// Key points with chosen descriptors and positions, for the matching tests.
#pragma once

#include <boost/shared_ptr.hpp>
#include <initializer_list>
#include <utility>
#include <vector>

#include "stitch/zsift/KeyPoint.h"

namespace matching_test {

using KeyPointPtr = boost::shared_ptr<zsift::KeyPoint>;

// A descriptor that is zero but for the given (index, value) entries.
inline std::vector<double> sparse(std::initializer_list<std::pair<int, double>> entries) {
  std::vector<double> d(zsift::KeyPoint::kDescriptorLength, 0.0);
  for (const auto& e : entries) d[e.first] = e.second;
  return d;
}

inline KeyPointPtr keyPoint(int image, const std::vector<double>& descriptor, double x = 0,
                            double y = 0) {
  KeyPointPtr kp(new zsift::KeyPoint);
  kp->imageIndex = image;
  kp->x = static_cast<float>(x);
  kp->y = static_cast<float>(y);
  kp->detX = x;
  kp->detY = y;
  kp->SetDescriptor(descriptor.data(), static_cast<int>(descriptor.size()));
  return kp;
}

inline std::vector<const float*> descriptorsOf(const std::vector<KeyPointPtr>& kps) {
  std::vector<const float*> out;
  for (const auto& kp : kps) out.push_back(kp->descriptor.get());
  return out;
}

}  // namespace matching_test
