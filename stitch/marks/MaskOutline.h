// The outer outlines of a bitmap's areas (diagonal neighbours joined, holes filled), as
// polygons along the pixels' edges in pixel-corner units, with corners left out where the
// outline strays from its straight course by no more than tolerance.
#pragma once

#include "panodata/DoublePoint.h"

#include <cstdint>
#include <vector>

std::vector<std::vector<ZerivBase::DoublePoint>> OutlinesOf(const std::vector<std::uint8_t>& bitmap, int width,
                                                           int height, double tolerance);
