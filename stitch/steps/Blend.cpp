/*
 * Turns a blend request into one call of the blender, and its answer into a result code and a
 * reason. The layer names are built first and stay in one vector during the call, because both the
 * C pointers given to the blender and the callback that removes layers read them. Two replaceable
 * function pointers, held in atomics, stand for the blender with and without options; the fields
 * of the request decide which is called.
 */
#include "stitch/steps/Blend.h"

#include "stitch/jobs/StitchProgress.h"
#include "stitch/jobs/StitchResult.h"
#include "zeriv_utils/diagnostics.h"

#include <wx/filename.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {
std::atomic<kjblendmain_fn> g_blender{&kjblendmain};
std::atomic<kjblendmainex_fn> g_blenderWithOptions{&kjblendmainex};

// The blender's report that it has read a layer: its name goes at once (the next remap may
// write that name again), while freeing the file's blocks, which can take long on a busy disk,
// is left to the last close, on a thread of its own.
void RemoveReadLayer(void* names, int index) {
  const auto& files = *static_cast<const std::vector<std::string>*>(names);
  // The index is a position in the list of names, not an image number: with image 1 left out,
  // index 1 is the layer of image 2.
  if (index < 0 || static_cast<std::size_t>(index) >= files.size()) return;
  const std::string& file = files[static_cast<std::size_t>(index)];
  // The file is opened before its name is removed, because the open descriptor is what keeps the
  // blocks from being freed at that moment. If opening fails, the name is still removed.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  std::error_code ignored;
  std::filesystem::remove(file, ignored);  // removes a link, never follows it
  if (fd < 0) return;
  try {
    // Starting a thread can fail; the descriptor is then closed right here, at the price of
    // waiting for it.
    std::thread([fd] { ::close(fd); }).detach();
  } catch (const std::system_error&) {
    ::close(fd);
  }
}
}  // namespace

kjblendmain_fn SetBlendFunction(kjblendmain_fn blender) {
  // Null is replaced before the exchange, so the stored pointer can be called without a test.
  return g_blender.exchange(blender ? blender : &kjblendmain);
}

kjblendmainex_fn SetBlendWithOptionsFunction(kjblendmainex_fn blender) {
  return g_blenderWithOptions.exchange(blender ? blender : &kjblendmainex);
}

int JpegSwitch(const std::string& output) {
  const wxString ext = wxFileName(wxString::FromUTF8(output)).GetExt();
  return ext == "jpg" || ext == "jpeg" ? 1 : 0;
}

bool LayerNames(const std::string& prefix, unsigned count, std::vector<std::string>& names,
                const std::set<unsigned>& leftOut) {
  names.clear();
  names.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    // Skipping an image does not renumber the others: 4 layers without image 1 give 0000, 0002 and
    // 0003.
    if (leftOut.count(i)) continue;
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
  if (!LayerNames(request.layerPrefix, request.layerCount, names, request.leftOut)) {
    reason = "the temporary folder's path is too long for the layer names: " + request.layerPrefix;
    ZERIV_ERROR(reason);
    return stitch_result::kBadPath;
  }
  std::vector<const char*> inputs;
  // The pointers are taken only once the list is complete, since a growing vector may move its
  // strings.
  for (const auto& name : names) inputs.push_back(name.c_str());

  const int count = static_cast<int>(inputs.size());
  const int jpeg = JpegSwitch(request.output);
  int written = 0;
  bool realBlender = false;  // only ours can say why it failed
  // Any one of these wishes is enough for the call with options, which then receives all of them.
  if (request.jpegQuality > 0 || request.removeLayersWhenRead || request.cropToCover || request.written ||
      request.crossFadeAllLowFrequencies) {
    KjblendOptions options{};
    options.jpegQuality = request.jpegQuality;
    options.crossFadeAllLowFrequencies = request.crossFadeAllLowFrequencies ? 1 : 0;
    options.cropToCover = request.cropToCover ? 1 : 0;
    options.written = request.written;
    if (request.removeLayersWhenRead) {
      options.layerRead = &RemoveReadLayer;
      options.context = &names;
    }
    const kjblendmainex_fn blender = g_blenderWithOptions.load();
    realBlender = blender == &kjblendmainex;
    written = blender(1, request.output.c_str(), inputs.data(), count, jpeg, stitch_progress::kBlendStart,
                      request.endPercent, progress, request.memory, &options);
  } else {
    const kjblendmain_fn blender = g_blender.load();
    realBlender = blender == &kjblendmain;
    written = blender(1, request.output.c_str(), inputs.data(), count, jpeg, stitch_progress::kBlendStart,
                      request.endPercent, progress, request.memory);
  }
  // Zero alone means failure; after any other answer the reason is left as it was.
  if (written == 0) {
    std::cout << "程序出错" << std::endl;
    reason = "the layers could not be blended into " + request.output;
    // The blender's own words name the file it could not write and the system's reason.
    const std::string why = realBlender ? kjblendlasterror() : std::string();
    if (!why.empty()) reason += ": " + why;
    ZERIV_ERROR(reason);
    return stitch_result::kBlendFailed;
  }
  return stitch_result::kOk;
}
