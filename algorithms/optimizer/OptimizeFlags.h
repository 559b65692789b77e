// The optimise flags of the guided optimisation and the optimise vector they stand for.
#pragma once

#include "panodata/PanoramaData.h"

namespace ZerivBase {

enum OptimizeFlag : unsigned int {
  OPT_POSITION = 0x1,      // r, p, y (not for the reference image and images linked with it)
  OPT_B = 0x2,             // b
  OPT_AC = 0x4,            // a, c
  OPT_DE = 0x8,            // d, e
  OPT_HFOV = 0x10,         // v
  OPT_GT = 0x20,           // g, t
  OPT_VIGNETTING = 0x40,   // Vb, Vc, Vd
  OPT_VIGCENTRE = 0x80,    // Vx, Vy
  OPT_EXPOSURE = 0x100,    // Eev (not for the reference image)
  OPT_WHITEBALANCE = 0x200,// Er, Eb (not for the reference image)
  OPT_RESPONSE = 0x400,    // Ra .. Re
};

// One set of variable names per image of the document, in image order.
OptimizeSelection buildOptimizeSelection(const PanoramaData& pano, unsigned int flags, unsigned int refImage);

}  // namespace ZerivBase
