/*
 * Turns the text of a project script into a PanoramaMemento and, through readData, into the
 * content of a document. loadPTScript presets the options and hands the non-empty lines in turn to
 * a ProjectReader, which picks a handler by the first character. Options go straight into the
 * memento; image records, masks and control points are collected, because links and point checks
 * need the whole text. finish then lets assembleScriptImages build the images and tests the points
 * and reference images against them. Line order matters: some comment lines change how later lines
 * are read, and optimise lines count the image lines before them.
 */
#include "panodata/script/ProjectScriptReader.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <limits>
#include <sstream>
#include <string_view>
#include <vector>

#include "panodata/Panorama.h"
#include "panodata/script/MaskScript.h"
#include "panodata/script/PTScriptParsing.h"
#include "panodata/script/PanoramaScriptWriter.h"
#include "panodata/script/ScriptImageAssembly.h"
#include "panodata/script/ScriptOptionLines.h"
#include "zeriv_utils/diagnostics.h"
#include "zeriv_utils/numbers.h"
#include "zeriv_utils/utils.h"

namespace ZerivBase {
namespace {

using namespace PTScriptParsing;

const char* const loaderName = "ZerivBase::PanoramaMemento::loadPTScript";

// sourceLine is a place in this source code, passed as __LINE__ by the caller so that the log
// names the check that spoke. A line number of the script text has to go into the message.
void diag(zeriv_utils::LogLevel level, int sourceLine, const std::string& message) {
  zeriv_utils::writeDiagnostic(level, __FILE__, sourceLine, loaderName, message);
}

// A line shorter than head never matches, since compare then sees fewer characters than head has.
bool startsWith(const std::string& line, std::string_view head) {
  return line.compare(0, head.size(), head) == 0;
}

// A control point as read, with image numbers that may name images the text lacks.
struct ReadPoint {
  ControlPoint point;
  // Signed and wide because pointOffset can take a number down to -1 and the text may hold more
  // than 32 bits. finish tests the range before it narrows both numbers to std::uint32_t.
  long long image1 = 0;
  long long image2 = 0;
  int line = 0;  // of the text
};

// Thrown when the text cannot become a document; caught in loadPTScript.
struct ScriptError {
  std::string message;
  int line = 0;  // 0: the line being read
};

// Holds the state of one reading: the flags and the offset carry over from line to line and are
// not reset for a second text. It keeps references to the memento and the version, so both must
// outlive it. Pass the lines in text order, then call finish once.
class ProjectReader {
 public:
  ProjectReader(PanoramaMemento& memento, int& ptoVersion) : m(memento), version(ptoVersion) {}

  // Lines with an unknown first character are ignored without a message. The number is kept for
  // the control points, whose last check comes only after the reading.
  void line(const std::string& text, int number) {
    lineNumber = number;
    switch (text[0]) {
      case '#': comment(text); break;
      case 'c': controlPoint(text); break;
      case 'i': case 'o': imageLine(text); break;
      case 'k': maskLine(text); break;
      case 'm': modeLine(text); break;
      case 'p': panoramaLine(text); break;
      case 'v': optimiseLine(text); break;
      default: break;
    }
  }

  // Builds the images, then drops what points past them.
  bool finish(const std::string& prefix, const ScriptPosition& position) {
    // The images come first, because the checks below need their count and their sizes.
    if (!assembleScriptImages(records, prefix, m, position)) return false;
    const long long n = static_cast<long long>(m.sourceImages.size());
    for (const ReadPoint& p : points) {
      // Naming a missing image costs only that point, whereas an impossible point, below, fails
      // the whole reading. With 3 images the numbers 0 to 2 pass; 3 is dropped, and so is the -1
      // that pointOffset can produce.
      if (p.image1 < 0 || p.image1 >= n || p.image2 < 0 || p.image2 >= n) {
        diag(zeriv_utils::LogLevel::Warn, __LINE__,
             "control point between images " + std::to_string(p.image1) + " and " +
                 std::to_string(p.image2) + " dropped: the script has " + std::to_string(n) +
                 " images");
        continue;
      }
      ControlPoint cp = p.point;
      cp.image1 = static_cast<std::uint32_t>(p.image1);
      cp.image2 = static_cast<std::uint32_t>(p.image2);
      const vigra::Size2D first = m.sourceImages[cp.image1]->getSize(), second = m.sourceImages[cp.image2]->getSize();
      const std::string impossible = impossibleControlPoint(cp, &first, &second);
      if (!impossible.empty()) throw ScriptError{"control point refused: " + impossible, p.line};
      m.controlPoints.push_back(cp);
    }
    // The references may have been read before the image count was known, so they are tested only
    // now.
    resetReference(m.options.optimizeReferenceImage, "optimiser reference image");
    resetReference(m.options.colorReferenceImage, "colour reference image");
    return true;
  }

 private:
  void resetReference(unsigned int& reference, const char* what) {
    // 0 is accepted even when there are no images, where no number is below the size. With 3
    // images, 2 stays and 3 becomes 0.
    if (reference == 0 || reference < m.sourceImages.size()) return;
    diag(zeriv_utils::LogLevel::Warn, __LINE__,
         std::string(what) + " " + std::to_string(reference) + " is not an image of the script; 0 is used");
    reference = 0;
  }

  // Comment lines carry data: a head with a dash, "#-zeriv ", describes an image, while "#zeriv_"
  // sets an option.
  void comment(const std::string& text) {
    if (startsWith(text, "# ptGui project file")) foreignProject = true;
    if (startsWith(text, "#-dummyimage")) dummyPending = true;
    // Counts only after the ptGui head line. A version above 7 or below 0 means that control
    // points number images from 1, so after "#-fileversion 10" the key n1 stands for image 0.
    // Points read before this line keep the old offset.
    if (foreignProject && startsWith(text, "#-fileversion")) {
      long long fileVersion = 0;
      const std::string rest = text.substr(13);
      // The head is 13 characters long. What follows must be nothing, white space, a sign or a
      // digit, so that a longer word beginning with the same letters is not taken for this line.
      if ((rest.empty() || std::isspace(static_cast<unsigned char>(rest[0])) || rest[0] == '+' ||
           rest[0] == '-' || std::isdigit(static_cast<unsigned char>(rest[0]))) &&
          readIntPrefix(rest, fileVersion) && (fileVersion > 7 || fileVersion < 0))
        pointOffset = -1;
    }
    if (startsWith(text, "#-zeriv ")) imageComment(text);
    if (startsWith(text, "#-imgfile ")) imageFile(text);
    if (startsWith(text, "#zeriv_")) readOptionLine(text, m.options, version);
  }

  // Adds a record even when the line holds nothing known, because the assembly matches these
  // records to the images by position and uses them only if the counts agree.
  void imageComment(const std::string& text) {
    ImgInfo record;
    record.autoCenterCrop = text.find("autoCenterCrop=1") != std::string::npos;
    const std::size_t at = text.find("cropFactor=");
    if (at != std::string::npos) {
      double factor = 1.0;
      std::size_t consumed = 0;
      zeriv_utils::parseDoublePrefix(std::string_view(text).substr(at + 11), factor, consumed);
      // Phrased so that a NaN fails the comparisons and ends as 1, like a factor outside 0.01 to
      // 100: 1.5 is kept, 250 becomes 1.
      record.cropFactor = factor >= 0.01 && factor <= 100.0 ? factor : 1.0;
    }
    if (text.find("disabled") != std::string::npos) record.active = false;
    records.imageComments.push_back(record);
  }

  // #-imgfile <width> <height> "<name>"
  void imageFile(const std::string& text) {
    // Index 9 is the blank that ends the head.
    std::size_t p = 9;
    const auto skip = [&](const char* chars) {
      while (p < text.size() && std::string_view(chars).find(text[p]) != std::string_view::npos) ++p;
    };
    const auto word = [&]() {
      const std::size_t start = p;
      while (p < text.size() && text[p] != ' ') ++p;
      return text.substr(start, p - start);
    };
    ImgInfo record;
    skip(" ");
    record.width = zeriv_utils::lexical_cast<int>(word());
    skip(" ");
    record.height = zeriv_utils::lexical_cast<int>(word());
    skip(" \"");
    // The name runs to the closing quote and may therefore contain blanks; without that quote it
    // takes the rest of the line. The line #-imgfile 4000 3000 "a b.jpg" gives 4000, 3000 and a
    // b.jpg.
    const std::size_t end = text.find('"', p);
    record.fileName = text.substr(p, end == std::string::npos ? std::string::npos : end - p);
    records.imageFiles.push_back(record);
  }

  // Lower-case keys belong to the first image of the pair, upper-case keys to the second.
  void controlPoint(const std::string& text) {
    ReadPoint p;
    std::string value;
    long long v = 0;
    if (readScriptParam(value, text, "n") && readIntPrefix(value, v)) p.image1 = v;
    if (readScriptParam(value, text, "N") && readIntPrefix(value, v)) p.image2 = v;
    // The offset is added even where n or N is missing: the default 0 then becomes -1 and finish
    // drops the point.
    p.image1 += pointOffset;
    p.image2 += pointOffset;
    readScriptDouble(p.point.x1, text, "x");
    readScriptDouble(p.point.y1, text, "y");
    readScriptDouble(p.point.x2, text, "X");
    readScriptDouble(p.point.y2, text, "Y");
    int mode = 0;
    readScriptInt(mode, text, "t");
    p.point.mode = mode;
    p.line = lineNumber;
    // Not a number at all is refused at once; the photos' sizes are known at the end.
    const std::string impossible = impossibleControlPoint(p.point, nullptr, nullptr);
    if (!impossible.empty()) throw ScriptError{"control point refused: " + impossible};
    points.push_back(p);
  }

  void imageLine(const std::string& text) {
    // The flag outlasts lines of other types; it is the next "i" or "o" line that is swallowed.
    if (dummyPending) {
      dummyPending = false;
      return;  // the line after "#-dummyimage" describes no image
    }
    (text[0] == 'i' ? records.imageLines : records.outputLines).emplace_back(text);
  }

  // A mask without an image number or with a polygon that does not parse is left out silently, and
  // a type beyond the 32-bit range leaves the mask's default type. The image number is not tested
  // here: the assembly attaches a mask to the image of equal number, so a number without an image
  // has no effect.
  void maskLine(const std::string& text) {
    unsigned int image = 0;
    if (!readScriptUnsigned(image, text, "i")) return;
    ImageMask mask;
    mask.setImageNumber(image);
    unsigned int type = 0;
    if (readScriptUnsigned(type, text, "t") && type <= static_cast<unsigned int>(std::numeric_limits<std::int32_t>::max()))
      mask.setMaskType(static_cast<std::int32_t>(type));
    std::string polygon;
    if (readScriptParam(polygon, text, "p") && parsePolygonString(mask, polygon))
      records.masks.push_back(mask);
  }

  void modeLine(const std::string& text) {
    readScriptInt(m.options.interpolator, text, "i");
    double gamma = 0.0;
    if (readScriptDouble(gamma, text, "g")) m.options.gamma = gamma;
    int f = -1;
    readScriptInt(f, text, "f");
    // The script's f0 is stored as 1 and f1 as 2; other numbers, like the starting -1, give 0.
    m.options.remapAcceleration = f == 0 ? 1 : f == 1 ? 2 : 0;
  }

  // A panorama side: missing or unreadable leaves it; a value that is not a positive int fails.
  bool readSide(const std::string& text, const char* key, unsigned int& side) {
    std::string value;
    long long v = 0;
    if (!readScriptParam(value, text, key) || !readIntPrefix(value, v)) return false;
    // One below the int range: an odd width of an equirectangular panorama is rounded up.
    if (v <= 0 || v >= std::numeric_limits<int>::max())
      throw ScriptError{std::string("panorama size ") + key + value + " is not a positive size"};
    side = static_cast<unsigned int>(v);
    return true;
  }

  // The order of the steps counts: the projection is set before the width that must suit it, and
  // the height after the width, because setting the width can change the height and an explicit h
  // has to win.
  void panoramaLine(const std::string& text) {
    PanoramaOptions& o = m.options;
    int projection = o.projection;
    const bool projectionRead = readScriptInt(projection, text, "f");
    if (projectionRead) o.setProjection(projection);
    unsigned int side = 0;
    if (readSide(text, "w", side))
      o.setWidth(side, true);
    else if (projectionRead)
      o.setWidth(o.width, false);  // a width an earlier line set must suit the new projection
    double hfov = 0.0;
    if (readScriptDouble(hfov, text, "v")) o.setHorizontalFov(hfov, false);
    if (readSide(text, "h", side)) o.setHeight(side);
    // Keeping the view when only the width is given scales the height, down to 0 at worst.
    if (o.width == 0 || o.height == 0)
      throw ScriptError{"panorama size " + std::to_string(o.width) + " x " + std::to_string(o.height) +
                        " is not a positive size"};
    readScriptDouble(o.outputExposureValue, text, "E");
    readScriptInt(o.outputMode, text, "R");
    readScriptParam(o.outputPixelType, text, "T");

    std::string value;
    if (readScriptParam(value, text, "S")) {
      int edges[4];  // left, right, top, bottom
      // The text orders the edges left, right, top, bottom, but Rect2D takes the upper left corner
      // first. The values 10, 110, 20, 220 become Rect2D(10, 20, 110, 220), a region 100 wide and
      // 200 high.
      if (readFourInts(value, edges))
        o.setOutputRegion(vigra::Rect2D(edges[0], edges[2], edges[1], edges[3]));
      else
        diag(zeriv_utils::LogLevel::Warn, __LINE__, "Could not parse crop string: " + value);
    }
    if (readScriptParam(value, text, "P")) projectionParameters(value, o);
    if (readScriptParam(value, text, "n")) formatToken(value, o);

    static const char* const correctionKeys[] = {"k", "b", "d"};
    // Cleared first, so a panorama line without any of the keys means no correction. The first key
    // found, in the order k, b, d, decides: b2 gives mode 2 with reference image 2. Whether that
    // image exists is tested in finish.
    o.colorCorrection = 0;
    o.colorReferenceImage = 0;
    for (int mode = 1; mode <= 3; ++mode) {
      unsigned int reference = 0;
      if (readScriptUnsigned(reference, text, correctionKeys[mode - 1])) {
        o.colorCorrection = mode;
        o.colorReferenceImage = reference;
        break;
      }
    }
  }

  static void projectionParameters(const std::string& value, PanoramaOptions& o) {
    std::vector<double> read;
    std::size_t p = 0;
    while (p < value.size()) {
      const std::size_t end = std::min(value.find_first_of(" \"", p), value.size());
      double v = 0.0;
      std::size_t consumed = 0;
      // Pieces that are no number are skipped.
      if (end > p && zeriv_utils::parseDoublePrefix(std::string_view(value).substr(p, end - p), v, consumed))
        read.push_back(v);
      p = end + 1;
    }
    // All or nothing: the list is taken only when its count equals the number of parameters the
    // options hold at this point, so a skipped piece can make the whole list void. The projection
    // must be set before this runs.
    if (read.size() == o.projectionParameters.size()) o.setProjectionParameters(read);
  }

  // The first word names the format and the rest holds its settings, which depend on the format:
  // the quality for 0, compression and cropping for 2 to 6, and for 3 also the coordinate images.
  // A setting that is missing leaves the option as it was.
  static void formatToken(const std::string& value, PanoramaOptions& o) {
    const std::size_t blank = value.find(' ');
    o.outputFormat = PanoramaOptions::getFormatFromName(value.substr(0, blank));
    const std::string rest = blank == std::string::npos ? std::string() : value.substr(blank);
    std::string text;
    switch (o.outputFormat) {
      case 0:
        readScriptInt(o.outputJPEGQuality, rest, "q");
        break;
      case 3: {
        int coordinates = 0;
        // Only switches the option on; p0 does not switch it off.
        if (readScriptInt(coordinates, rest, "p") && coordinates != 0) o.writeCoordinateImages = true;
      }
        [[fallthrough]];
      case 2: case 4: case 5: case 6:
        if (readScriptParam(text, rest, "c:")) {
          static const char* const compressions[] = {"NONE", "LZW", "PACKBITS", "DEFLATE"};
          if (std::find(std::begin(compressions), std::end(compressions), text) != std::end(compressions))
            o.tiffCompression = text;
          else
            diag(zeriv_utils::LogLevel::Warn, __LINE__, "No valid tiff compression found");
        }
        if (readScriptParam(text, rest, "r:")) o.tiffSaveCropped = text == "CROP";
        break;
      default:
        break;
    }
  }

  // Each word is a variable name followed by an image number: r1 selects r of image 1.
  void optimiseLine(const std::string& text) {
    if (foreignProject) return;
    if (firstOptimiseLine) {
      firstOptimiseLine = false;
      // Sized by the image lines read so far, taking the longer list as the assembly does. Words
      // for images whose lines come later are skipped, and if the final image count differs, the
      // assembly replaces the selection with empty sets.
      m.optimizeSelection.assign(std::max(records.imageLines.size(), records.outputLines.size()),
                                 std::set<std::string>());
    }
    std::istringstream words(text.substr(1));
    for (std::string word; words >> word;) {
      // A single letter means image 0: y is read as y0.
      if (word.size() == 1) word += "0";
      const std::size_t digit = word.find_first_of("0123456789");
      if (digit == std::string::npos) continue;
      const std::string number = word.substr(digit);
      const unsigned int image = zeriv_utils::lexical_cast<unsigned int>(number);
      // The number is read a second time into a wider type; the two results must agree, so one
      // that does not fit an unsigned int cannot select a wrong image.
      long long check = 0;
      // Words that name no image of the text are skipped.
      if (!readIntPrefix(number, check) || check != image || image >= m.optimizeSelection.size())
        continue;
      m.optimizeSelection[image].insert(word.substr(0, digit));
    }
  }

  PanoramaMemento& m;
  int& version;
  ScriptImageRecords records;
  std::vector<ReadPoint> points;
  bool foreignProject = false;  // "# ptGui project file": v-lines ignored, points may count from 1
  bool dummyPending = false;
  bool firstOptimiseLine = true;
  long long pointOffset = 0;
  int lineNumber = 0;  // of the line being read
};

// Values for a script that has no lines for these options; lines read later override them. blender
// 2 and remapper 0 are positions in the word lists of the option lines, kjblend and mosaic. The
// three texts are cleared because an option line without a value is skipped on reading, so this is
// what keeps an empty text empty.
void presetOptions(PanoramaOptions& o) {
  o.tiffSaveCropped = false;
  o.blender = 2;
  o.mergeMode = 0;
  o.remapper = 0;
  o.kjblendOptions.clear();
  o.kjfuseOptions.clear();
  o.hdrmergeOptions.clear();
  o.outputLDRBlended = true;
  o.outputLDRLayers = false;
  o.outputLDRExposureLayers = false;
  o.outputLDRExposureLayersFused = false;
  o.outputHDRBlended = false;
  o.outputHDRLayers = false;
  o.outputHDRStacks = false;
}

}  // namespace

bool loadPTScript(PanoramaMemento& memento, std::istream& in, int& ptoVersion,
                  const std::string& prefix) {
  ptoVersion = 1;
  presetOptions(memento.options);
  ScriptPosition position;
  try {
    ProjectReader reader(memento, ptoVersion);
    // Empty lines are not passed on but still counted, so that the numbers in messages match the
    // text.
    while (in.good()) {
      std::getline(in, position.lastLine);
      ++position.linesRead;
      if (!position.lastLine.empty()) reader.line(position.lastLine, position.linesRead);
    }
    return reader.finish(prefix, position);
  } catch (const ScriptError& e) {
    // ScriptError is not a std::exception and needs its own handler. Errors thrown while a line is
    // read carry 0 and get the number of that line; a point refused in finish carries its own,
    // since linesRead then stands at the end of the text.
    diag(zeriv_utils::LogLevel::Error, __LINE__,
         e.message + " (line " + std::to_string(e.line ? e.line : position.linesRead) + ")");
  } catch (const std::exception& e) {
    diag(zeriv_utils::LogLevel::Error, __LINE__, std::string("ERROR PARSING INPUT FILE") + e.what());
  }
  return false;
}

int readData(Panorama& pano, std::istream& in) {
  if (!in.good()) {
    zeriv_utils::writeDiagnostic(zeriv_utils::LogLevel::Warn, __FILE__, __LINE__,
                                 "ZerivBase::Panorama::readData", "Failed to read from dataInput.");
    return kDocumentDataStreamFailed;
  }
  // A failed reading can leave a memento half filled. Reading into a local one and installing it
  // only on success keeps the document unchanged.
  PanoramaMemento memento;
  int version = 1;
  if (!loadPTScript(memento, in, version, pano.getDocumentPath())) {
    zeriv_utils::writeDiagnostic(zeriv_utils::LogLevel::Fatal, __FILE__, __LINE__,
                                 "ZerivBase::Panorama::readData",
                                 "Could not parse the data input successfully.");
    return kDocumentDataInvalid;
  }
  pano.installMemento(memento);
  return kDocumentDataSuccess;
}

}  // namespace ZerivBase
