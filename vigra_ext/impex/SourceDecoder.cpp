/*
 * Picks a decoder by what the file holds, after a check of its JPEG scans that can refuse it
 * outright. The hook and the fallback are process-wide and share one mutex. Each is copied under
 * the lock and called after its release.
 */
#include "vigra_ext/impex/SourceDecoder.h"

#include <cstring>
#include <fstream>

#include <vigra/imageinfo.hxx>
#include <mutex>
#include <stdexcept>

#include "vigra_ext/impex/JpegScans.h"
#include "vigra_ext/impex/UnmappedTiffDecoder.h"

namespace vigra_ext {
namespace {

std::mutex g_hookMutex;
std::function<void(const std::string&)> g_hook;
FallbackDecoder g_fallback;

// Classic and big TIFF, either byte order.
bool startsLikeTiff(const std::string& fileName) {
  char magic[4] = {};
  std::ifstream in(fileName, std::ios::binary);
  // A file that is missing or shorter than four bytes counts as no TIFF.
  if (!in.read(magic, sizeof magic)) return false;
  // Compared by length because the signatures contain a zero byte: '*' is 42, classic; '+' is 43,
  // BigTIFF.
  return std::memcmp(magic, "II*\0", 4) == 0 || std::memcmp(magic, "MM\0*", 4) == 0 ||
         std::memcmp(magic, "II+\0", 4) == 0 || std::memcmp(magic, "MM\0+", 4) == 0;
}

FallbackDecoder fallback() {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  return g_fallback;
}

}  // namespace

std::unique_ptr<vigra::Decoder> openSourceDecoder(const std::string& fileName) {
  std::unique_ptr<vigra::Decoder> decoder;
  if (const std::string scans = jpegScanProblem("the image", fileName, fileName); !scans.empty())
    throw std::runtime_error(scans);
  // With no fallback set, an unrecognised file still goes to vigra::getDecoder.
  if (startsLikeTiff(fileName))
    decoder = std::make_unique<UnmappedTiffDecoder>(fileName);
  else if (const FallbackDecoder other = vigra::isImage(fileName.c_str()) ? nullptr : fallback())
    decoder = other(fileName);
  else
    decoder = vigra::getDecoder(fileName);
  std::function<void(const std::string&)> hook;
  {
    // Calling g_hook under this lock would deadlock a hook that replaces itself.
    std::lock_guard<std::mutex> lock(g_hookMutex);
    hook = g_hook;
  }
  if (hook) hook(fileName);
  return decoder;
}

void setFallbackDecoder(FallbackDecoder decoder) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_fallback = std::move(decoder);
}

void setSourceOpenedHook(std::function<void(const std::string& fileName)> hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_hook = std::move(hook);
}

}  // namespace vigra_ext
