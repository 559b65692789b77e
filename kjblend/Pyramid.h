// Pyramid steps of the blender, on vigra's Burt filters.
#pragma once

#include <vigra/stdimage.hxx>
#include <vigra/rgbvalue.hxx>

namespace kjblend {

// Levels a w x h image can be reduced by before its smaller side gets below 4 pixels.
int maxPyramidLevels(int w, int h);

// Gives every pixel outside cover (zero) a smooth continuation of the covered pixels
// (push-pull over the Gaussian pyramid); covered pixels keep their value.
vigra::FRGBImage fillHoles(const vigra::FRGBImage& image, const vigra::BImage& cover);

// Mixes two images band by band: level k of the result is
// weight_k * b_k + (1 - weight_k) * a_k over Laplacian levels of a and b and a Gaussian
// pyramid of weight; then the pyramid is collapsed.
vigra::FRGBImage blendPyramids(const vigra::FRGBImage& a, const vigra::FRGBImage& b,
                               const vigra::FImage& weightOfB, int levels);

}  // namespace kjblend
