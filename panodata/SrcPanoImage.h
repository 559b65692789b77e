// One source image of a panorama document: its 44 image variables with their links
// to the same variables of other images, typed access, access by script code, the focal-length
// conversions and the crop and mask tests. Copies are linked with nothing.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <vigra/diff2d.hxx>

#include "panodata/ImageVariable.h"
#include "panodata/Mask.h"
#include "panodata/PanoramaVariable.h"
#include "panodata/image_variables.h"

namespace ZerivBase {

// The 44 linked variables of a source image and their plain per-variable operations, generated
// from the catalogue: get<Name>, set<Name> (whole chain), link<Name> (this variable joins the
// target's chain and takes its value), unlink<Name> (leaves its chain), sharesLinkWith<Name>
// and get<Name>IV (the linked variable itself, for the variable-table builders).
class BaseSrcPanoImage {
 public:
  BaseSrcPanoImage() { setDefaults(); }
  BaseSrcPanoImage(const BaseSrcPanoImage& other) = default;  // values only, no links
  BaseSrcPanoImage& operator=(const BaseSrcPanoImage& other) = default;  // values only
  virtual ~BaseSrcPanoImage() = default;  // every variable leaves its chain

  // Stores every catalogue default through the variable's setter, in id order.
  void setDefaults();

#define ZERIV_IV_ACCESS(name, type, def, group, coded)                                        \
  type get##name() const { return m_##name.getValue(); }                                      \
  void set##name(const type& value) { m_##name.setValue(value); }                             \
  void link##name(BaseSrcPanoImage& target) { m_##name.linkWith(&target.m_##name); }          \
  void unlink##name() { m_##name.removeLinks(); }                                             \
  bool sharesLinkWith##name(const BaseSrcPanoImage& other) const {                            \
    return m_##name.isLinkedWith(&other.m_##name);                                            \
  }                                                                                           \
  const LinkedImageVariable<type>& get##name##IV() const { return m_##name; }
  ZERIV_IMAGE_VARIABLES(ZERIV_IV_ACCESS)
#undef ZERIV_IV_ACCESS

  // The same operations chosen by id (numbers outside 0..43 do nothing and give false).
  void linkVariable(ImageVariableId id, BaseSrcPanoImage& target);
  void unlinkVariable(ImageVariableId id);
  bool isVariableLinked(ImageVariableId id) const;
  bool sharesLinkWith(ImageVariableId id, const BaseSrcPanoImage& other) const;

  // Calls f with the linked variable of that id (a LinkedImageVariable of the catalogue's type),
  // so that code over all variables is written once as a generic lambda.
  template <class F>
  void visitVariable(ImageVariableId id, F&& f) const {
    switch (id) {
#define ZERIV_IV_VISIT(name, type, def, group, coded) \
  case IVE_##name:                                    \
    f(m_##name);                                      \
    break;
      ZERIV_IMAGE_VARIABLES(ZERIV_IV_VISIT)
#undef ZERIV_IV_VISIT
    }
  }
  // Calls f with the variables of that id of a and b (images, const or not).
  template <class A, class B, class F>
  static void visitVariablePair(ImageVariableId id, A& a, B& b, F&& f) {
    switch (id) {
#define ZERIV_IV_VISIT_PAIR(name, type, def, group, coded) \
  case IVE_##name:                                         \
    f(a.m_##name, b.m_##name);                             \
    break;
      ZERIV_IMAGE_VARIABLES(ZERIV_IV_VISIT_PAIR)
#undef ZERIV_IV_VISIT_PAIR
    }
  }

 protected:
#define ZERIV_IV_MEMBER(name, type, def, group, coded) LinkedImageVariable<type> m_##name;
  ZERIV_IMAGE_VARIABLES(ZERIV_IV_MEMBER)
#undef ZERIV_IV_MEMBER
};

// A source image with its rules on top of the plain variables. setSize,
// setCropMode and the three unlink operations with companions hide the plain ones of the base;
// the plain forms stay reachable as BaseSrcPanoImage::unlinkEMoRParams() and so on.
class SrcPanoImage : public BaseSrcPanoImage {
 public:
  SrcPanoImage() = default;
  SrcPanoImage(const SrcPanoImage& other) = default;
  SrcPanoImage& operator=(const SrcPanoImage& other) = default;
  ~SrcPanoImage() override = default;

  // Leaves the Size chain, stores the size; with CropMode 0 the crop becomes the whole image.
  void setSize(const vigra::Size2D& size);
  // Stores the mode in the chain; mode 0 sets the crop to the whole image.
  void setCropMode(int mode);
  // HFOV from the focal length (whole chain); unchanged when calcHFOV gives 0.
  void setFocalLength(double focalLength);
  // HFOV from the focal length and the new crop factor, then the crop factor.
  void setCropFactorKeepFocalLength(double focalLength, double cropFactor);

  // Access by script code ("v", "Rc", "cx", ...): unknown names log an error; getVar gives 0.
  double getVar(const std::string& name) const;
  void setVar(const std::string& name, double value);

  // Conversions between focal length (mm) and HFOV (degrees). Both give 0 ("no result") when
  // the crop factor, a side of the size or the focal length / HFOV is not positive; an
  // unsupported projection logs a warning and gives 360 (calcHFOV) or 0 (calcFocalLength).
  static double calcHFOV(int projection, double focalLength, double cropFactor,
                         vigra::Size2D size);
  static double calcFocalLength(int projection, double hfov, double cropFactor,
                                vigra::Size2D size);
  // Focal length of this image from its own projection, HFOV, crop factor and size.
  double calcFocalLength() const;

  DoublePoint getRadialVigCorrCenter() const;
  double getExposure() const;
  bool isFullHorizontalCircle() const;
  bool isCircularCropProjection() const;
  bool isInsideCropArea(int x, int y, bool ignoreMasks = false) const;

  // The 29 coded values, "v" to "Vy".
  NamedVariables toNamedVariables() const;
  // The script's mask lines of this image, written for image newImgNr.
  void printMaskLines(std::ostream& o, unsigned int newImgNr) const;
  // Enters the codes of one catalogue variable (nothing for uncoded ones).
  void addVariablesOf(ImageVariableId id, NamedVariables& vars) const;

  // Masks.
  // getMasks, setMasks, getActiveMasks and setActiveMasks are the generated ones (through links).
  bool hasMasks() const;
  bool hasPositiveMasks() const;
  bool hasActiveMasks() const;
  bool isInsideActiveMasks(int x, int y) const;
  void addMask(const ImageMask& mask);
  void addActiveMask(const ImageMask& mask);
  void clearActiveMasks();

  // Companion links: this image takes the other's values.
  void linkRadialVigCorrCoeffWith(SrcPanoImage& other);
  void linkRadialVigCorrCenterShiftWith(SrcPanoImage& other);
  // Leave the named variable's chain and its companion's.
  void unlinkEMoRParams();
  void unlinkRadialVigCorrCoeff();
  void unlinkRadialVigCorrCenterShift();
};

}  // namespace ZerivBase
