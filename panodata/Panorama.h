// The panorama document: source images with their links, control points,
// output options and optimise selection in a `PanoramaMemento`, change marks, observers, dirty
// flags, subsets and copies, the link operations across images and the change finishing.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "panodata/PanoramaData.h"

namespace ZerivBase {

// The plain state of a document. Copies are deep: every image is copied and the links among the
// copies are rebuilt variable by variable, exactly as in the source.
class PanoramaMemento : public PanoramaDataMemento {
 public:
  PanoramaMemento() = default;
  PanoramaMemento(const PanoramaMemento& other);
  PanoramaMemento& operator=(const PanoramaMemento& other);
  ~PanoramaMemento() override;

  // Deletes every image (each leaves its link chains) and empties the list.
  void destroyImages();

  // Reads a project script (or the other program's project file) into this state; false
  // when the text does not make a usable document. prefix is put before relative file names.
  bool loadPTScript(std::istream& i, int& ptoVersion, const std::string& prefix = "");

  std::vector<std::unique_ptr<SrcPanoImage>> sourceImages;  // image n is entry n
  CPVector controlPoints;
  PanoramaOptions options;
  OptimizeSelection optimizeSelection;
  bool pendingOptimization = false;
};

// Copies of the chosen images (in the given order) with the links among them rebuilt, one
// variable at a time by its plain link; links to images not chosen are dropped. Linear in the
// number of images and chain members.
std::vector<std::unique_ptr<SrcPanoImage>> copyImagesWithLinks(
    const std::vector<const SrcPanoImage*>& chosen);

// The panorama document. Operations only record what they changed; finishChanges ends a batch:
// it derives crop modes and centred crops, tells the observers and marks the document dirty.
class Panorama : public ManagedPanoramaData, public AppBase::DocumentData {
 public:
  Panorama();
  // Copies everything, the observers included (clone is the copy without them).
  Panorama(const Panorama& other);
  Panorama& operator=(const Panorama&) = delete;
  ~Panorama() override;

  // The text form (the project script).
  int readData(std::istream& dataInput, const std::string& documentType = "") override;
  int writeData(std::ostream& dataOutput, const std::string& documentType = "") override;

  // PanoramaData
  void parseOptimizerScript(std::istream& i, const UIntSet& imgs, NamedVariablesVector& imgVars,
                            CPVector& ctrlPoints) const override;
  bool writePanoramaScript(std::ostream& o, const OptimizeSelection& optvars, const PanoramaOptions& options,
                           const UIntSet& imgs, bool forOptimizer, const std::string& stripPrefix = "") const override;
  bool writeStitcherScript(std::ostream& o, const PanoramaOptions& options, const UIntSet& imgs) const override;
  std::unique_ptr<PanoramaData> extractImageSubsetCopy(const UIntSet& images) const override;
  std::unique_ptr<PanoramaData> clone() const override;

  unsigned int getImageCount() const override;
  const SrcPanoImage& imageAt(unsigned int image) const override;
  void replaceImage(unsigned int image, const SrcPanoImage& source) override;
  unsigned int appendImage(const SrcPanoImage& image) override;
  void deleteImage(unsigned int image) override;
  void exchangeImages(unsigned int image1, unsigned int image2) override;
  SrcPanoImage imageCopy(unsigned int image) const override;
  void setImageParameters(unsigned int image, const SrcPanoImage& source) override;
  void renameImageFile(unsigned int image, const std::string& filename) override;
  void setImageActive(unsigned int image, bool active) override;
  UIntSet getActiveImageSet() const override;

#define ZERIV_PANO_LINK(name, type, def, group, coded)                       \
  void link##name(unsigned int image1, unsigned int image2) override {       \
    linkImageVariable(IVE_##name, image1, image2);                           \
  }                                                                          \
  void unlink##name(unsigned int image) override { unlinkImageVariable(IVE_##name, image); }
  ZERIV_IMAGE_VARIABLES(ZERIV_PANO_LINK)
#undef ZERIV_PANO_LINK

  unsigned int getControlPointCount() const override;
  const ControlPoint& controlPointAt(unsigned int point) const override;
  const CPVector& allControlPoints() const override;
  std::vector<unsigned int> controlPointsOfImage(unsigned int image) const override;
  void replaceControlPoints(const CPVector& points) override;
  unsigned int appendControlPoint(const ControlPoint& point) override;
  void deleteControlPoint(unsigned int point) override;
  void deleteDuplicateControlPoints() override;
  void replaceControlPoint(unsigned int point, const ControlPoint& replacement) override;
  int nextLineNumber() const override;
  void renumberLines() override;
  void copyErrorsFromSubset(const UIntSet& images, const CPVector& subsetPoints) override;
  void copyErrors(const CPVector& points) override;

  NamedVariablesVector allVariableTables() const override;
  NamedVariables variableTableOfImage(unsigned int image) const override;
  void setImageVariables(unsigned int image, const NamedVariables& vars) override;
  void setVariablesOfImageSet(const UIntSet& images, const NamedVariablesVector& vars) override;
  void setAllVariables(const NamedVariablesVector& vars) override;
  void updateVariable(unsigned int image, const Variable& var) override;
  void scaleWhiteBalance(double redFactor, double blueFactor) override;

  const OptimizeSelection& optimizeVariables() const override;
  void assignOptimizeVariables(const OptimizeSelection& selection) override;
  const PanoramaOptions& outputOptions() const override;
  void assignOutputOptions(const PanoramaOptions& options) override;

  void finishChanges() override;
  void markImageChanged(unsigned int image) override;

  // ManagedPanoramaData
  void attachObserver(PanoramaObserver* observer) override;
  bool detachObserver(PanoramaObserver* observer) override;
  void detachAllObservers() override;
  std::unique_ptr<PanoramaDataMemento> createMemento() const override;
  bool restoreFromMemento(const PanoramaDataMemento* memento) override;
  bool optimizationPending() const override;
  void setOptimized(bool optimized) override;

  // Third group.
  virtual void setFocalLengthOfImages(const UIntSet& images, double focalLength);
  virtual void setCropFactorOfImages(const UIntSet& images, double cropFactor);

  // AppBase::DocumentData
  bool isDirty() const override;
  void clearDirty() override;
  void setDirty(bool dirty) override;

  // Not virtual.
  void clearAll();
  void installMemento(const PanoramaMemento& state);
  PanoramaMemento copyMemento() const;
  std::string getDocumentPath() const { return documentPath; }
  Panorama extractImageSubset(const UIntSet& images) const;
  Panorama cloneWithoutObservers() const;
  void finishChanges(bool keepDirty);
  void deriveCropMode(unsigned int image);
  vigra::Rect2D centredCropRect(unsigned int image) const;
  void recenterAutoCrops(unsigned int image);

  // The change marks since the last finishChanges, and the force-update flag.
  const UIntSet& changedImages() const { return changedImageSet; }
  bool forcesUpdate() const { return forceUpdate; }
  const std::set<std::string>& getOptimizerVariableNames() const { return optimizerVariableNames; }

  // Every image whose variable of that id is in one chain with the image's (the image itself
  // included), ascending. Walks the chain once.
  UIntSet imagesSharingLink(unsigned int image, ImageVariableId id) const;

 private:
  SrcPanoImage& image(unsigned int number);
  const SrcPanoImage& image(unsigned int number) const;
  void checkImage(unsigned int number) const;
  void linkImageVariable(ImageVariableId id, unsigned int image1, unsigned int image2);
  void unlinkImageVariable(ImageVariableId id, unsigned int image);
  void markControlPointImages(const ControlPoint& point);
  void buildSubset(Panorama& result, const UIntSet& images) const;
  void recenterAutoCrop(unsigned int image);

  std::string documentPath;
  bool modified = false;
  PanoramaMemento memento;
  std::set<PanoramaObserver*> observerSet;
  UIntSet changedImageSet;
  bool forceUpdate = false;
  std::set<std::string> optimizerVariableNames;

  // Which image each linked variable belongs to, for walks along chains; rebuilt whenever the
  // image list differs from the snapshot it was built for.
  mutable std::vector<const SrcPanoImage*> ownerSnapshot;
  mutable std::unordered_map<const void*, unsigned int> variableOwner;
};

}  // namespace ZerivBase
