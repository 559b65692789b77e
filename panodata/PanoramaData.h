// The interfaces of the panorama document: `PanoramaData`, through which engine code
// reaches a document, `ManagedPanoramaData` (observers, mementos, the optimisation flag),
// `PanoramaObserver`, the opaque `PanoramaDataMemento`, and `AppBase::DocumentData`, the dirty
// state of a document that is read and written as text.
#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "panodata/ControlPoint.h"
#include "panodata/PanoramaOptions.h"
#include "panodata/PanoramaVariable.h"
#include "panodata/SrcPanoImage.h"

namespace AppBase {

// The dirty flag of a document. readData and writeData, the document's text form, join this
// interface with the script reader and writer.
class DocumentData {
 public:
  virtual ~DocumentData() = default;
  virtual bool isDirty() const { return dirtyFlag; }
  virtual void clearDirty() { setDirty(false); }
  virtual void setDirty(bool dirty) { dirtyFlag = dirty; }
  // The text form: -1 on success, 2 for an unusable stream, 3 for text that does not parse.
  virtual int readData(std::istream& dataInput, const std::string& documentType = "") = 0;
  virtual int writeData(std::ostream& dataOutput, const std::string& documentType = "") = 0;

 protected:
  bool dirtyFlag = false;
};

}  // namespace AppBase

namespace ZerivBase {

using UIntSet = std::set<unsigned int>;
// One set of variable names per image: the variables the optimiser may change.
using OptimizeSelection = std::vector<std::set<std::string>>;

class PanoramaData;

// An object told about the changes of a document when a batch of changes is finished.
class PanoramaObserver {
 public:
  virtual ~PanoramaObserver() = default;
  virtual void onPanoramaChanged(PanoramaData& panorama) { (void)panorama; }
  virtual void onImagesChanged(PanoramaData& panorama, const UIntSet& changed) {
    (void)panorama;
    (void)changed;
  }
};

// The opaque form in which a document hands out its state.
class PanoramaDataMemento {
 public:
  virtual ~PanoramaDataMemento() = default;
};

// The document as engine code sees it. Image and control-point numbers must be below the
// counts; operations given other numbers throw std::out_of_range and change nothing.
// parseOptimizerScript, writePanoramaScript and writeStitcherScript join this interface with
// the script reader and writer.
class PanoramaData {
 public:
  virtual ~PanoramaData() = default;

  virtual std::unique_ptr<PanoramaData> extractImageSubsetCopy(const UIntSet& images) const = 0;
  virtual std::unique_ptr<PanoramaData> clone() const = 0;

  virtual unsigned int getImageCount() const = 0;
  virtual const SrcPanoImage& imageAt(unsigned int image) const = 0;
  virtual void replaceImage(unsigned int image, const SrcPanoImage& source) = 0;
  virtual unsigned int appendImage(const SrcPanoImage& image) = 0;
  virtual void deleteImage(unsigned int image) = 0;
  virtual void exchangeImages(unsigned int image1, unsigned int image2) = 0;
  virtual SrcPanoImage imageCopy(unsigned int image) const = 0;
  virtual void setImageParameters(unsigned int image, const SrcPanoImage& source) = 0;
  virtual void renameImageFile(unsigned int image, const std::string& filename) = 0;
  virtual void setImageActive(unsigned int image, bool active) = 0;
  virtual UIntSet getActiveImageSet() const = 0;

  // link<Name>(image1, image2): image2's variable joins image1's chain and takes its value.
#define ZERIV_PD_LINK(name, type, def, group, coded) \
  virtual void link##name(unsigned int image1, unsigned int image2) = 0;
  ZERIV_IMAGE_VARIABLES(ZERIV_PD_LINK)
#undef ZERIV_PD_LINK
  // unlink<Name>(image): the image's variable leaves its chain.
#define ZERIV_PD_UNLINK(name, type, def, group, coded) virtual void unlink##name(unsigned int image) = 0;
  ZERIV_IMAGE_VARIABLES(ZERIV_PD_UNLINK)
#undef ZERIV_PD_UNLINK

  virtual unsigned int getControlPointCount() const = 0;
  virtual const ControlPoint& controlPointAt(unsigned int point) const = 0;
  virtual const CPVector& allControlPoints() const = 0;
  virtual std::vector<unsigned int> controlPointsOfImage(unsigned int image) const = 0;
  virtual void replaceControlPoints(const CPVector& points) = 0;
  virtual unsigned int appendControlPoint(const ControlPoint& point) = 0;
  virtual void deleteControlPoint(unsigned int point) = 0;
  virtual void deleteDuplicateControlPoints() = 0;
  virtual void replaceControlPoint(unsigned int point, const ControlPoint& replacement) = 0;
  virtual int nextLineNumber() const = 0;
  virtual void renumberLines() = 0;
  virtual void copyErrorsFromSubset(const UIntSet& images, const CPVector& subsetPoints) = 0;
  virtual void copyErrors(const CPVector& points) = 0;

  virtual NamedVariablesVector allVariableTables() const = 0;
  virtual NamedVariables variableTableOfImage(unsigned int image) const = 0;
  virtual void setImageVariables(unsigned int image, const NamedVariables& vars) = 0;
  virtual void setVariablesOfImageSet(const UIntSet& images, const NamedVariablesVector& vars) = 0;
  virtual void setAllVariables(const NamedVariablesVector& vars) = 0;
  virtual void updateVariable(unsigned int image, const Variable& var) = 0;
  virtual void scaleWhiteBalance(double redFactor, double blueFactor) = 0;

  virtual const OptimizeSelection& optimizeVariables() const = 0;
  virtual void assignOptimizeVariables(const OptimizeSelection& selection) = 0;
  virtual const PanoramaOptions& outputOptions() const = 0;
  virtual void assignOutputOptions(const PanoramaOptions& options) = 0;

  virtual void finishChanges() = 0;
  virtual void markImageChanged(unsigned int image) = 0;

  // The panorama script: results of an optimiser run, and the forms the optimiser and the
  // stitcher read. The writers refuse (false) texts that would break the line format.
  virtual void parseOptimizerScript(std::istream& i, const UIntSet& imgs, NamedVariablesVector& imgVars,
                                    CPVector& ctrlPoints) const = 0;
  virtual bool writePanoramaScript(std::ostream& o, const OptimizeSelection& optvars, const PanoramaOptions& options,
                                   const UIntSet& imgs, bool forOptimizer,
                                   const std::string& stripPrefix = "") const = 0;
  virtual bool writeStitcherScript(std::ostream& o, const PanoramaOptions& options, const UIntSet& imgs) const = 0;
};

// A document that also keeps observers, mementos and the optimisation-pending flag.
class ManagedPanoramaData : public PanoramaData {
 public:
  virtual void attachObserver(PanoramaObserver* observer) = 0;
  virtual bool detachObserver(PanoramaObserver* observer) = 0;
  virtual void detachAllObservers() = 0;
  virtual std::unique_ptr<PanoramaDataMemento> createMemento() const = 0;
  virtual bool restoreFromMemento(const PanoramaDataMemento* memento) = 0;
  virtual bool optimizationPending() const = 0;
  virtual void setOptimized(bool optimized) = 0;
};

}  // namespace ZerivBase
