#include "kjblend/kjblendmain.h"

#include "kjblend/LayerBlender.h"
#include "kjblend/LayerReader.h"
#include "kjblend/OutputType.h"
#include "kjblend/OutputWriter.h"
#include "kjblend/PartialFile.h"
#include "kjblend/RowBands.h"
#include "kjblend/SpanJpegWriter.h"
#include "platform/free_heap.h"
#include "vigra_ext/tiff/TiffErrorScope.h"
#include "zeriv_utils/diagnostics.h"
#include "zeriv_utils/virProgress.h"

#include <vigra/impex.hxx>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <filesystem>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kjblend {
namespace {

namespace fs = std::filesystem;

struct Cancelled {};

std::string& lastError() {
  thread_local std::string text;
  return text;
}

// Logs a failure and keeps it for kjblendlasterror.
#define KJBLEND_FAIL(msg)                  \
  do {                                     \
    std::ostringstream kjblend_fail_;      \
    kjblend_fail_ << msg;                  \
    lastError() = kjblend_fail_.str();     \
    ZERIV_ERROR(lastError());              \
  } while (0)

// Errors of a write that the system reports and the image codecs put in their own words
// ("Write Error"), or leave out.
bool isWriteErrno(int err) {
  switch (err) {
    case ENOSPC: case EDQUOT: case EFBIG: case EIO: case EROFS: case EACCES: case EPERM:
      return true;
    default:
      return false;
  }
}

// Reports progress and turns a cancel into an exception that unwinds the blend.
class Progress {
 public:
  Progress(virProgress* p, int start, int end) : p_(p), start_(start), end_(end) {}
  void report(double fraction) {
    if (!p_) return;
    const int pct = start_ + static_cast<int>((end_ - start_) * std::clamp(fraction, 0.0, 1.0));
    if (!p_->Update(pct, 1) || p_->IsCancelled()) throw Cancelled{};
  }
  void check() {
    if (p_ && p_->IsCancelled()) throw Cancelled{};
  }

 private:
  virProgress* p_;
  int start_, end_;
};

// vigra's messages span several lines; a diagnostic is one.
std::string oneLine(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

int colorBands(const vigra::ImageImportInfo& info) { return info.numBands() - info.numExtraBands(); }

struct Layer {
  int index = 0;  // in the caller's list
  std::string path;
  std::unique_ptr<vigra::ImageImportInfo> info;
  vigra::Rect2D rect;   // where the file lies on the canvas
  vigra::Size2D canvas;
};

// The canvas a layer belongs to: its canvas tags, or the layer itself without them.
vigra::Size2D canvasOf(const vigra::ImageImportInfo& info) {
  const vigra::Size2D c = info.getCanvasSize();
  return c.x > 0 && c.y > 0 ? c : info.size();
}

std::string sizeText(vigra::Size2D s) { return std::to_string(s.x) + "x" + std::to_string(s.y); }

// The panorama the layers are blended into. Uncropped layers (the stitch jobs' kind) all have
// one rectangle, the whole region of interest, and the output is that rectangle as before;
// cropped layers are placed on their canvas.
vigra::Rect2D outputFrame(const std::vector<Layer>& layers) {
  for (const Layer& l : layers)
    if (l.rect != layers.front().rect) return vigra::Rect2D(layers.front().canvas);
  return layers.front().rect;
}

template <class T>
void readLayer(const Layer& layer, vigra::Point2D frameOrigin, CroppedLayer<T>& out) {
  vigra_ext::TiffErrorScope tiffErrors("layer " + layer.path);
  try {
    readCroppedLayer<T>(*layer.info, layer.rect.upperLeft() - frameOrigin, out);
  } catch (const std::exception& e) {
    if (tiffErrors.failed()) throw std::runtime_error(tiffErrors.message());  // libtiff says why
    throw std::runtime_error("layer " + layer.path + ": " + oneLine(e.what()));
  }
  tiffErrors.check();
}

// What the caller asked beyond the layers and the output.
struct Request {
  std::string type;  // the output's codec
  int jpegQuality = kDefaultJpegQuality;
  void (*layerRead)(void*, int) = nullptr;
  void* context = nullptr;
  SeamRule seams = SeamRule::leastDifference;
  bool cropToCover = false;
  KjblendBox* written = nullptr;
  bool crossFadeAll = false;

  void read(const Layer& layer) const {
    if (layerRead) layerRead(context, layer.index);
  }
};

template <class T>
void blendLayers(const std::vector<Layer>& layers, const std::string& output, const Request& request,
                 Progress& progress) {
  const vigra::Rect2D frame = outputFrame(layers);
  BandThreadsScope threads;
  // The next layer is read while this one is blended; the caller hears of the one before it
  // there too, off the blend's way.
  CroppedLayer<T> buffers[2];
  std::future<void> next;
  const auto readAhead = [&](std::size_t i) {
    next = std::async(std::launch::async, [&, i] {
      if (i > 0) request.read(layers[i - 1]);
      readLayer<T>(layers[i], frame.upperLeft(), buffers[i % 2]);
    });
  };
  struct Drain {  // a cancel or failure waits for the read under way before the buffers go
    std::future<void>& f;
    ~Drain() {
      if (f.valid()) f.wait();
    }
  } drain{next};
  readAhead(0);
  // The blend has begun: where the stitch's earlier steps end short of the blend's start, the
  // bar says so at once rather than at the first layer's end.
  progress.report(0.0);
  LayerBlender<T> blender(frame.size());
  blender.setSeamRule(request.seams);
  blender.setCrossFadeAllLowFrequencies(request.crossFadeAll);
  for (std::size_t i = 0; i < layers.size(); ++i) {
    next.get();
    if (i + 1 < layers.size()) readAhead(i + 1);
    // The last layer's blend is the largest the blend holds: the other buffer, whose layer is
    // in, need not be held through it.
    else buffers[(i + 1) % 2].release();
    progress.check();
    blender.feed(buffers[i % 2]);
    progress.report(double(i + 1) / double(layers.size() + 1));
  }
  // The output's writing needs room of its own: the blend's working images go first.
  blender.releaseWorkspace();
  for (CroppedLayer<T>& buffer : buffers) buffer.release();
  // What the blend's threads gave back stays in their heaps, the more the more of them ran at
  // once: handed back to the system, the output's room no longer depends on the machine's load.
  platform::releaseFreeHeap();
  progress.check();
  {
    // The last layer is done with too; the caller hears of it while the output is written.
    next = std::async(std::launch::async, [&] { request.read(layers.back()); });
    errno = 0;
    std::string writtenAs;  // the name the writers see, which their messages give
    try {
      PartialFile file(output);
      writtenAs = file.path();
      const vigra::Size2D canvas = blender.result().size();
      const OutputBox box = request.cropToCover ? coveredBox(blender.rowSpans(), canvas.x, canvas.y, &blender.coverage())
                                                : OutputBox{0, 0, canvas.x, canvas.y};
      writeBlendOutput(blender, file.path(), request.type, request.jpegQuality, &box);
      if (request.written) {
        const bool whole = request.type == "BMP";
        *request.written = {canvas.x, canvas.y, whole ? 0 : box.left, whole ? 0 : box.top,
                            whole ? canvas.x : box.width, whole ? canvas.y : box.height};
      }
      next.get();
      // A cancel that came while the file was written leaves the earlier output as it was.
      progress.report(1.0);
      file.commit();
    } catch (const std::exception& e) {
      // The codecs' messages seldom hold the system's reason ("Write Error"); errno still does.
      const int err = errno;
      std::string what = oneLine(e.what());
      // The user knows the file by the name asked for, not by the unnamed file's.
      for (std::size_t at; !writtenAs.empty() && (at = what.find(writtenAs)) != std::string::npos;)
        what.replace(at, writtenAs.size(), output);
      if (what != oneLine(e.what()) && (!isWriteErrno(err) || what.find(std::strerror(err)) != std::string::npos))
        throw std::runtime_error(what);
      if (!isWriteErrno(err) || what.find(std::strerror(err)) != std::string::npos) throw;
      ZERIV_ERROR("writing " << output << ": " << what);
      throw std::runtime_error("cannot write the output file " + output + ": " + std::strerror(err));
    }
  }
}

int run(const char* output, const char* const* inputs, int count, int jpeg, int startPct, int endPct,
        virProgress* progressObject, const KjblendOptions* options) {
  if (!output || !*output) {
    KJBLEND_FAIL("no output file given");
    return 0;
  }
  if (count < 0 || (count > 0 && !inputs)) {
    KJBLEND_FAIL("bad list of layers");
    return 0;
  }
  Request request;
  request.type = outputFileType(output, jpeg != 0);
  if (options) {
    if (options->jpegQuality > 0) request.jpegQuality = std::min(options->jpegQuality, 100);
    request.layerRead = options->layerRead;
    request.context = options->context;
    if (options->nearestFeatureSeams) request.seams = SeamRule::nearestFeature;
    request.cropToCover = options->cropToCover != 0;
    request.written = options->written;
    request.crossFadeAll = options->crossFadeAllLowFrequencies != 0;
  }
  const std::string& type = request.type;
  if (type.empty()) {
    KJBLEND_FAIL("unsupported output format: " << output);
    return 0;
  }

  std::vector<Layer> layers;
  for (int i = 0; i < count; ++i) {
    if (!inputs[i] || !*inputs[i]) continue;
    std::error_code ec;
    if (!fs::is_regular_file(inputs[i], ec)) continue;  // the stitcher wrote no layer for it
    // A layer whose writing failed before its first byte would only puzzle the codecs.
    if (fs::file_size(inputs[i], ec) == 0 && !ec) {
      KJBLEND_FAIL("layer " << inputs[i] << " is empty: its writing failed before any of it was stored");
      return 0;
    }
    Layer layer;
    layer.index = i;
    layer.path = inputs[i];
    try {
      vigra_ext::TiffErrorScope tiffErrors("layer " + std::string(inputs[i]));
      try {
        layer.info = std::make_unique<vigra::ImageImportInfo>(inputs[i]);
      } catch (const std::exception&) {
        if (tiffErrors.failed()) throw std::runtime_error(tiffErrors.message());  // libtiff says why
        throw;
      }
    } catch (const std::exception& e) {
      KJBLEND_FAIL("cannot read layer " << inputs[i] << ": " << oneLine(e.what()));
      return 0;
    }
    if (colorBands(*layer.info) != 3 && colorBands(*layer.info) != 1) {
      KJBLEND_FAIL("layer " << inputs[i] << " has " << colorBands(*layer.info) << " colour bands");
      return 0;
    }
    layer.rect = vigra::Rect2D(vigra::Point2D(layer.info->getPosition()), layer.info->size());
    layer.canvas = canvasOf(*layer.info);
    // The first layer sets the canvas. vigra reports no canvas for a layer that does not fit
    // the one its tags give, so the fit is checked first, against the first layer's canvas.
    const vigra::Size2D canvas = layers.empty() ? layer.canvas : layers.front().canvas;
    if (!vigra::Rect2D(canvas).contains(layer.rect)) {
      KJBLEND_FAIL("layer " << inputs[i] << " (" << sizeText(layer.info->size()) << " at " << layer.rect.left() << ","
                           << layer.rect.top() << ") does not fit the " << sizeText(canvas) << " canvas");
      return 0;
    }
    if (layer.canvas != canvas) {
      KJBLEND_FAIL("layer " << inputs[i] << " belongs to a " << sizeText(layer.canvas) << " panorama, the first layer to a "
                           << sizeText(canvas) << " one");
      return 0;
    }
    // The blend's samples are the first layer's type; another type would be converted wrongly.
    const std::string type = layer.info->getPixelType();
    if (!layers.empty() && type != layers.front().info->getPixelType()) {
      KJBLEND_FAIL("layer " << inputs[i] << " holds " << type << " samples and the first layer "
                           << layers.front().info->getPixelType() << " ones: layers of different types cannot be blended together");
      return 0;
    }
    layers.push_back(std::move(layer));
  }
  if (layers.empty()) {
    KJBLEND_FAIL("no layer to blend into " << output);
    return 0;
  }

  Progress progress(progressObject, startPct, endPct);
  try {
    const std::string pixelType = layers.front().info->getPixelType();
    if (pixelType == "UINT8") blendLayers<vigra::UInt8>(layers, output, request, progress);
    else if (pixelType == "UINT16" || pixelType == "INT16") blendLayers<vigra::UInt16>(layers, output, request, progress);
    else blendLayers<float>(layers, output, request, progress);
  } catch (const Cancelled&) {
    lastError() = "the blend into " + std::string(output) + " was cancelled";
    return 0;
  } catch (const std::bad_alloc&) {
    const vigra::Size2D size = outputFrame(layers).size();
    KJBLEND_FAIL("memory ran out while blending the " << size.x << " x " << size.y << " panorama into " << output);
    return 0;
  }
  return 1;
}

}  // namespace
}  // namespace kjblend

extern "C" int kjblendmain(int flags, const char* output, const char* const* inputs, int count, int jpeg,
                           int startPercent, int endPercent, virProgress* progress, int memoryMiB) {
  return kjblendmainex(flags, output, inputs, count, jpeg, startPercent, endPercent, progress, memoryMiB, nullptr);
}

extern "C" int kjblendmainex(int /*flags*/, const char* output, const char* const* inputs, int count, int jpeg,
                             int startPercent, int endPercent, virProgress* progress, int /*memoryMiB*/,
                             const KjblendOptions* options) {
  using kjblend::lastError;
  lastError().clear();
  try {
    return kjblend::run(output, inputs, count, jpeg, startPercent, endPercent, progress, options);
  } catch (const std::bad_alloc&) {
    KJBLEND_FAIL("memory ran out while blending into " << (output ? output : ""));
  } catch (const std::exception& e) {
    ZERIV_ERROR("blending into " << (output ? output : "") << " failed: " << kjblend::oneLine(e.what()));
    lastError() = kjblend::oneLine(e.what());  // names the file already
  } catch (...) {
    KJBLEND_FAIL("blending into " << (output ? output : "") << " failed");
  }
  return 0;
}

extern "C" const char* kjblendlasterror(void) { return kjblend::lastError().c_str(); }
