/*
 * Walks JPEG markers by their length fields, stepping over segment contents and scanning
 * entropy-coded data byte by byte. jpegScanProblem ties the parts together: it checks the file's
 * first bytes, gets the bound from jpegScanBound, and hands both file and bound to walkJpeg. The
 * file position is the state they share, so it must stand just after the start-of-image marker
 * when the walk begins.
 */
#include "vigra_ext/impex/JpegScans.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace vigra_ext {
namespace {

constexpr std::uint64_t kDefaultScanBound = 1000;
const char kScanBoundVariable[] = "VELMORA_MAX_JPEG_SCANS";

// These markers carry no length field; reading one would take the following bytes for a length and
// skip to a wrong place.
bool isStandalone(int marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7); }

}  // namespace

JpegStructure walkJpeg(std::FILE* file, std::uint64_t stopAfterScans) {
  JpegStructure found;
  int c = std::getc(file);
  while (c != EOF) {
    if (c != 0xFF) return found;  // lost the marker structure: damaged
    int marker = std::getc(file);
    while (marker == 0xFF) marker = std::getc(file);  // fill bytes
    if (marker == EOF) return found;
    if (marker == 0xD9) {
      found.whole = true;
      return found;
    }
    if (isStandalone(marker)) {
      c = std::getc(file);
      continue;
    }
    const int high = std::getc(file), low = std::getc(file);
    if (high == EOF || low == EOF) return found;
    const long length = (long(high) << 8) | long(low);
    // The length counts its own two bytes: 00 10 is 16, so 14 are skipped. A seek beyond the end
    // may succeed; the next getc then gives EOF and whole stays false.
    if (length < 2 || std::fseek(file, length - 2, SEEK_CUR) != 0) return found;
    if (marker != 0xDA) {
      c = std::getc(file);
      continue;
    }
    // Counted before the test, so a bound of 1000 stops at scan 1001 and the caller sees a count
    // above the bound.
    if (++found.scans > stopAfterScans && stopAfterScans != 0) return found;
    // The entropy-coded data run up to the next marker that is neither a stuffed zero nor a
    // restart.
    c = std::getc(file);
    while (c != EOF) {
      if (c != 0xFF) {
        c = std::getc(file);
        continue;
      }
      const int next = std::getc(file);
      if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
        c = std::getc(file);
        continue;
      }
      if (next == 0xFF) {  // a fill byte before the marker: look again from the next
        c = next;
        continue;
      }
      if (next == EOF) return found;
      // The outer loop expects c to be 0xFF with the marker code still unread.
      std::ungetc(next, file);
      break;  // c is the 0xFF of the marker
    }
  }
  return found;
}

std::uint64_t jpegScanBound() {
  const char* text = std::getenv(kScanBoundVariable);
  if (!text) return kDefaultScanBound;
  std::uint64_t bound = 0;
  const char* end = text + std::strlen(text);
  const auto [at, ec] = std::from_chars(text, end, bound);
  // Trailing characters ("12x"), an empty value, a sign and overflow all fail here.
  if (ec != std::errc() || at != end || bound == 0)
    throw std::invalid_argument(std::string(kScanBoundVariable) + " must be a positive whole number, not \"" + text +
                                "\"");
  return bound;
}

std::string jpegScanProblem(const std::string& subject, const std::string& fileName, const std::string& displayName) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(fileName.c_str(), "rb"), &std::fclose);
  if (!file) return {};
  unsigned char head[3] = {};
  if (std::fread(head, 1, 3, file.get()) != 3 || head[0] != 0xFF || head[1] != 0xD8 || head[2] != 0xFF) return {};
  // The third byte read above already belongs to the next marker, so the walk must start on it.
  std::fseek(file.get(), 2, SEEK_SET);
  std::uint64_t bound = 0;
  try {
    bound = jpegScanBound();
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  const JpegStructure walked = walkJpeg(file.get(), bound);
  if (walked.scans <= bound) return {};
  return subject + " " + displayName + " is a JPEG of more than " + std::to_string(bound) +
         " scans, more than this program decodes (" + kScanBoundVariable + " sets the bound)";
}

}  // namespace vigra_ext
