// Image variable groups: the images of a document divided into parts by a fixed
// set of variables (the lenses over the lens variables, the stacks over the stack variables),
// and the operations that move an image into a part or share a variable across a part.
#pragma once

#include <set>
#include <vector>

#include "panodata/PanoramaData.h"
#include "panodata/image_variables.h"

namespace ZerivBase {

// Reads the parts: images whose variables of the set are linked with a part's first image
// belong to that part. The numbers are a snapshot; call updatePartNumbers after changes.
class ConstImageVariableGroup {
 public:
  ConstImageVariableGroup(std::set<ImageVariableId> variables, const PanoramaData& panorama);
  virtual ~ConstImageVariableGroup() = default;

  void updatePartNumbers() { recomputePartNumbers(); }
  unsigned int getPartCount() const { return partCount; }
  // Requires image below the number of images at the last computation.
  unsigned int partOfImage(unsigned int image) const { return partNumbers.at(image); }
  const std::set<ImageVariableId>& getVariables() const { return variables; }

 protected:
  void recomputePartNumbers();

  const std::set<ImageVariableId> variables;
  const PanoramaData& panorama;
  std::vector<unsigned int> partNumbers;
  unsigned int partCount = 0;
};

// Also changes the links: shares a variable across a part, or moves an image into a part.
class ImageVariableGroup : public ConstImageVariableGroup {
 public:
  ImageVariableGroup(std::set<ImageVariableId> variables, PanoramaData& panorama);
  ~ImageVariableGroup() override = default;

  // Links the variable (any of the 44) of every image of the part with the part's first image.
  void linkVariablePart(ImageVariableId variable, unsigned int part);
  // Moves the image into the part: it takes the part's links of the group's variables.
  void switchParts(unsigned int image, unsigned int part);

 protected:
  PanoramaData& mutablePanorama;
};

// The lens and the stack group of a document, read-only.
class ConstLensStackGroups {
 public:
  explicit ConstLensStackGroups(const PanoramaData& panorama);

  const ConstImageVariableGroup& getLenses() const { return constLenses; }
  const ConstImageVariableGroup& getStacks() const { return constStacks; }

 protected:
  ConstImageVariableGroup constLenses;
  ConstImageVariableGroup constStacks;
  const PanoramaData& panorama;
};

// The lens and the stack group of a document, modifiable.
class LensStackGroups : public ConstLensStackGroups {
 public:
  explicit LensStackGroups(PanoramaData& panorama);

  ImageVariableGroup& getLenses() { return lenses; }
  ImageVariableGroup& getStacks() { return stacks; }
  // Recomputes the lenses, the stacks and both read-only groups.
  void updatePartNumbers();

 protected:
  ImageVariableGroup lenses;
  ImageVariableGroup stacks;
  PanoramaData& panorama;
};

}  // namespace ZerivBase
