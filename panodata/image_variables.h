// The catalogue of the 44 image variables: one table from which the variables of a
// source image, their getters, setters, link operations and the walks over all variables are
// generated, and the id sets of lens and stack variables.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <vigra/diff2d.hxx>

#include "panodata/Mask.h"

namespace ZerivBase {

using ImageMaskVector = std::vector<ImageMask>;

// ZERIV_IMAGE_VARIABLES(ENTRY) calls ENTRY(name, type, default, group, coded) once per variable,
// in ImageVariableId order. group is LENS, STACK or NONE; coded is CODED for the 17 variables
// that have script codes and PLAIN for the others. Defaults with commas are
// parenthesised.
// clang-format off
#define ZERIV_IMAGE_VARIABLES(ENTRY)                                                         \
  ENTRY(Filename, std::string, std::string(), NONE, PLAIN)                                   \
  ENTRY(Size, vigra::Size2D, (vigra::Size2D(0, 0)), LENS, PLAIN)                             \
  ENTRY(Projection, int, 0, LENS, PLAIN)                                                     \
  ENTRY(HFOV, double, 50.0, LENS, CODED)                                                     \
  ENTRY(ResponseType, int, 0, LENS, PLAIN)                                                   \
  ENTRY(EMoRParams, std::vector<float>, (std::vector<float>(5, 0.0f)), LENS, CODED)          \
  ENTRY(ExposureValue, double, 0.0, LENS, CODED)                                             \
  ENTRY(Gamma, double, 1.0, LENS, PLAIN)                                                     \
  ENTRY(WhiteBalanceRed, double, 1.0, LENS, CODED)                                           \
  ENTRY(WhiteBalanceBlue, double, 1.0, LENS, CODED)                                          \
  ENTRY(Roll, double, 0.0, STACK, CODED)                                                     \
  ENTRY(Pitch, double, 0.0, STACK, CODED)                                                    \
  ENTRY(Yaw, double, 0.0, STACK, CODED)                                                      \
  ENTRY(X, double, 0.0, STACK, CODED)                                                        \
  ENTRY(Y, double, 0.0, STACK, CODED)                                                        \
  ENTRY(Z, double, 0.0, STACK, CODED)                                                        \
  ENTRY(J, double, 0.0, STACK, CODED)                                                        \
  ENTRY(RadialDistortion, std::vector<double>, (std::vector<double>{0.0, 0.0, 0.0, 1.0}), LENS, CODED) \
  ENTRY(RadialDistortionRed, std::vector<double>, (std::vector<double>{0.0, 0.0, 0.0, 1.0}), LENS, PLAIN) \
  ENTRY(RadialDistortionBlue, std::vector<double>, (std::vector<double>{0.0, 0.0, 0.0, 1.0}), LENS, PLAIN) \
  ENTRY(RadialDistortionCenterShift, DoublePoint, (DoublePoint(0.0, 0.0)), LENS, CODED)     \
  ENTRY(Shear, DoublePoint, (DoublePoint(0.0, 0.0)), LENS, CODED)                           \
  ENTRY(CropMode, int, 0, NONE, PLAIN)                                                       \
  ENTRY(CropRect, vigra::Rect2D, (vigra::Rect2D(0, 0, 0, 0)), NONE, PLAIN)                   \
  ENTRY(AutoCenterCrop, bool, false, NONE, PLAIN)                                            \
  ENTRY(VigCorrMode, int, 5, LENS, PLAIN)                                                    \
  ENTRY(FlatfieldFilename, std::string, std::string(), LENS, PLAIN)                          \
  ENTRY(RadialVigCorrCoeff, std::vector<double>, (std::vector<double>{1.0, 0.0, 0.0, 0.0}), LENS, CODED) \
  ENTRY(RadialVigCorrCenterShift, DoublePoint, (DoublePoint(0.0, 0.0)), LENS, CODED)        \
  ENTRY(ExtraText1, std::string, std::string(), NONE, PLAIN)                                 \
  ENTRY(ExtraText2, std::string, std::string(), NONE, PLAIN)                                 \
  ENTRY(CropFactor, double, 0.0, NONE, PLAIN)                                                \
  ENTRY(ExtraValue1, double, 0.0, NONE, PLAIN)                                               \
  ENTRY(ExtraValue2, double, 0.0, NONE, PLAIN)                                               \
  ENTRY(ExtraValue3, double, 0.0, NONE, PLAIN)                                               \
  ENTRY(ExtraValue4, double, 0.0, NONE, PLAIN)                                               \
  ENTRY(ExtraValue5, double, 0.0, NONE, PLAIN)                                               \
  ENTRY(ExtraValue6, double, 0.0, NONE, PLAIN)                                               \
  ENTRY(ExtraValue7, double, 0.0, NONE, PLAIN)                                               \
  ENTRY(ExtraText3, std::string, std::string(), NONE, PLAIN)                                 \
  ENTRY(ExtraNumber, int, 0, NONE, PLAIN)                                                    \
  ENTRY(Masks, ImageMaskVector, ImageMaskVector(), NONE, PLAIN)                              \
  ENTRY(ActiveMasks, ImageMaskVector, ImageMaskVector(), NONE, PLAIN)                        \
  ENTRY(Active, bool, true, NONE, PLAIN)
// clang-format on

// The 44 image variables, 0 to 43 (IVE_Filename ... IVE_Active).
enum ImageVariableId {
#define ZERIV_IV_ENUM(name, type, def, group, coded) IVE_##name,
  ZERIV_IMAGE_VARIABLES(ZERIV_IV_ENUM)
#undef ZERIV_IV_ENUM
};

constexpr int imageVariableCount = 0
#define ZERIV_IV_COUNT(name, type, def, group, coded) +1
    ZERIV_IMAGE_VARIABLES(ZERIV_IV_COUNT)
#undef ZERIV_IV_COUNT
    ;
static_assert(imageVariableCount == 44, "the catalogue has 44 image variables");

// Name of a variable as in the catalogue ("HFOV"); "" for a number outside 0..43.
const char* imageVariableName(int id);

// The lens variables (18 ids) and the stack variables (7 ids), built before main runs.
extern const std::set<ImageVariableId> lensVariableIds;
extern const std::set<ImageVariableId> stackVariableIds;

}  // namespace ZerivBase
