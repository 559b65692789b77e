// The blend step: hands the remapped layers to the external blender, which writes the panorama.
#pragma once

#include "kjblend/kjblendmain.h"

#include <cstddef>
#include <set>
#include <string>
#include <vector>

class virProgress;

struct BlendRequest {
  std::string output;       // the panorama file
  std::string layerPrefix;  // layer i is layerPrefix + "%04d.tif"
  unsigned layerCount = 0;  // one layer per image of the project
  std::set<unsigned> leftOut;  // images the remap left out: they have no layer to blend
  int endPercent = 100;     // the blender reports from 70 to this
  int memory = 500;         // the blender's memory argument
  // The quality a JPEG panorama is written at; 0 leaves it to the blender (95).
  int jpegQuality = 0;
  // Each layer file is removed as soon as the blender has read it.
  bool removeLayersWhenRead = false;
  // The file holds only the box of the canvas the layers cover (see KjblendOptions).
  bool cropToCover = false;
  // The low frequencies are cross-faded over every overlap, also where the layers disagree
  // (see KjblendOptions); off, what one photo shows alone follows the seam at every scale.
  bool crossFadeAllLowFrequencies = false;
  // When not null: where the file lies on the canvas, once written; left as it was by a
  // blender that does not tell.
  KjblendBox* written = nullptr;
};

constexpr std::size_t kMaxLayerName = 254;    // bytes before the terminating zero
constexpr std::size_t kMaxOutputName = 1023;

// The blender the step calls; null restores the library's own. Returns the previous one.
// A request with a quality or with the layers' removal goes to the blender with options.
kjblendmain_fn SetBlendFunction(kjblendmain_fn blender);
kjblendmainex_fn SetBlendWithOptionsFunction(kjblendmainex_fn blender);

// 1 for a file whose extension is exactly "jpg" or "jpeg" (case matters), else 0.
int JpegSwitch(const std::string& output);

// Layer names in image order, those of the left-out images skipped; false when one does not fit
// the blender's name buffer.
bool LayerNames(const std::string& prefix, unsigned count, std::vector<std::string>& names,
                const std::set<unsigned>& leftOut = {});

// 0 when the blender wrote the output; stitch_result::kBadPath or kBlendFailed with the reason.
int BlendLayers(const BlendRequest& request, virProgress* progress, std::string& reason);
