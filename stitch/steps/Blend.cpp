#include "stitch/steps/Blend.h"

#include "stitch/jobs/StitchProgress.h"
#include "stitch/jobs/StitchResult.h"
#include "zeriv_utils/diagnostics.h"

#include <wx/filename.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <vector>

namespace {
std::atomic<kjblendmain_fn> g_blender{&kjblendmain};
}

kjblendmain_fn SetBlendFunction(kjblendmain_fn blender) {
  return g_blender.exchange(blender ? blender : &kjblendmain);
}

int JpegSwitch(const std::string& output) {
  const wxString ext = wxFileName(wxString::FromUTF8(output)).GetExt();
  return ext == "jpg" || ext == "jpeg" ? 1 : 0;
}

bool LayerNames(const std::string& prefix, unsigned count, std::vector<std::string>& names) {
  names.clear();
  names.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    char number[32];
    std::snprintf(number, sizeof number, "%04u.tif", i);
    std::string name = prefix + number;
    if (name.size() > kMaxLayerName) return false;
    names.push_back(std::move(name));
  }
  return true;
}

int BlendLayers(const BlendRequest& request, virProgress* progress, std::string& reason) {
  if (request.output.empty() || request.output.size() > kMaxOutputName) {
    reason = "the panorama path is empty or too long: " + request.output;
    ZERIV_ERROR(reason);
    return stitch_result::kBadPath;
  }
  std::vector<std::string> names;
  if (!LayerNames(request.layerPrefix, request.layerCount, names)) {
    reason = "the temporary folder's path is too long for the layer names: " + request.layerPrefix;
    ZERIV_ERROR(reason);
    return stitch_result::kBadPath;
  }
  std::vector<const char*> inputs;
  for (const auto& name : names) inputs.push_back(name.c_str());

  const kjblendmain_fn blender = g_blender.load();
  const int written = blender(1, request.output.c_str(), inputs.data(),
                                       static_cast<int>(inputs.size()), JpegSwitch(request.output),
                                       stitch_progress::kBlendStart, request.endPercent, progress,
                                       request.memory);
  if (written == 0) {
    std::cout << "程序出错" << std::endl;
    reason = "the layers could not be blended into " + request.output;
    // The blender's own words name the file it could not write and the system's reason.
    const std::string why = blender == &kjblendmain ? kjblendlasterror() : std::string();
    if (!why.empty()) reason += ": " + why;
    ZERIV_ERROR(reason);
    return stitch_result::kBlendFailed;
  }
  return stitch_result::kOk;
}
