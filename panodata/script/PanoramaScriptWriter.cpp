/*
 * Writes the document, or a subset of its images, as a project file or as input for the optimiser.
 * All texts are checked first, then the script is built in a string buffer and copied to the
 * caller's stream in one go, so a refusal or an exception while building leaves that stream
 * without half a script. The image pass has to run first: it assigns the script numbers that links
 * and control points need, and collects the v-lines and mask lines that are printed further down.
 * Saving the whole document wraps this and turns failures into status codes.
 */
#include "panodata/script/PanoramaScriptWriter.h"

#include <cmath>
#include <exception>
#include <locale>
#include <map>
#include <sstream>

#include "panodata/Panorama.h"
#include "panodata/script/MaskScript.h"
#include "panodata/script/ScriptOptionLines.h"
#include "panodata/script/ScriptText.h"
#include "zeriv_utils/diagnostics.h"

namespace ZerivBase {
namespace {

// A named object and not a temporary, because selectionOf returns a reference to it.
const std::set<std::string> noSelection;

// A selection list shorter than the image list is allowed: images past its end have nothing
// selected.
const std::set<std::string>& selectionOf(const OptimizeSelection& optvars, unsigned int image) {
  return image < optvars.size() ? optvars[image] : noSelection;
}

// With the prefix "/pics/", "/pics/a.jpg" becomes "a.jpg"; a name that does not start with the
// prefix stays whole.
std::string strippedName(const std::string& name, const std::string& prefix) {
  if (!prefix.empty() && name.compare(0, prefix.size(), prefix) == 0) return name.substr(prefix.size());
  return name;
}

void reportUnsafe(const char* what, const std::string& text) {
  zeriv_utils::writeDiagnostic(zeriv_utils::LogLevel::Error, __FILE__, __LINE__,
                               "ZerivBase::Panorama::writePanoramaScript",
                               std::string(what) + " cannot be written to a script (it holds a "
                               "double quote or a line break): " + escapedForMessage(text));
}

// Whether every text that goes into the script verbatim can stand there.
bool checkTexts(const Panorama& pano, const PanoramaOptions& options, const UIntSet& imgs,
                bool forOptimizer, const std::string& stripPrefix) {
  for (unsigned int n : imgs) {
    // Has to come before imageAt, as the set comes from the caller and may name images the
    // document does not have.
    if (n >= pano.getImageCount()) {
      zeriv_utils::writeDiagnostic(zeriv_utils::LogLevel::Error, __FILE__, __LINE__,
                                   "ZerivBase::Panorama::writePanoramaScript",
                                   "no image " + std::to_string(n) + " in a document of " +
                                       std::to_string(pano.getImageCount()) + " images");
      return false;
    }
    if (forOptimizer) continue;  // names are replaced, flat fields not written
    const SrcPanoImage& img = pano.imageAt(n);
    // Tests the name as it will be written, so a troublesome character inside the stripped prefix
    // does no harm.
    if (!isScriptSafeText(strippedName(img.getFilename(), stripPrefix))) {
      reportUnsafe("file name", img.getFilename());
      return false;
    }
    if (!isScriptSafeText(img.getFlatfieldFilename())) {
      reportUnsafe("flat-field name", img.getFlatfieldFilename());
      return false;
    }
  }
  const auto safeOption = [](const std::string& text) {
    if (isScriptSafeText(text)) return true;
    reportUnsafe("option text", text);
    return false;
  };
  for (const std::string& text : optionLineTexts(options))
    if (!safeOption(text)) return false;
  // The pixel type matters for project scripts only; the compression text is checked in both
  // forms.
  return safeOption(options.tiffCompression) && (forOptimizer || safeOption(options.outputPixelType));
}

// Holds what the sections of one script share. imageLines fills the number map and both side
// buffers, so it must run once, before the other methods; called earlier, they would find no
// images and return empty texts.
class ScriptWriter {
 public:
  ScriptWriter(const Panorama& pano, std::ostream& o, const OptimizeSelection& optvars,
               bool forOptimizer, const std::string& stripPrefix)
      : pano(pano), o(o), optvars(optvars), forOptimizer(forOptimizer), stripPrefix(stripPrefix) {
    // A new stream takes the global locale, which might group digits or use a decimal comma; the
    // classic one keeps the side buffers in the same format as the main text.
    vlines.imbue(std::locale::classic());
    masks.imbue(std::locale::classic());
  }

  void imageLines(const UIntSet& imgs) {
    for (unsigned int n : imgs) {
      // Numbers follow the set's ascending order without gaps: images {2, 5, 7} become 0, 1 and 2.
      // The size is taken before the insertion, since it is the next free number.
      const unsigned int k = static_cast<unsigned int>(scriptNumber.size());
      scriptNumber[n] = k;
      imageLine(imgs, n, k);
    }
  }

  void controlPointLines() {
    for (const ControlPoint& cp : pano.allControlPoints()) {
      const auto a = scriptNumber.find(cp.image1), b = scriptNumber.find(cp.image2);
      // Points with an end outside the set are dropped. The reader of the optimiser's results
      // repeats this filter to match distances to points, so the two must change together.
      if (a == scriptNumber.end() || b == scriptNumber.end()) continue;
      o << "c n" << a->second << " N" << b->second << " x" << cp.x1 << " y" << cp.y1 << " X"
        << cp.x2 << " Y" << cp.y2 << " t" << cp.mode << "\n";
    }
  }

  std::string optimiseLines() const { return vlines.str(); }
  std::string maskLines() const { return masks.str(); }

 private:
  void imageLine(const UIntSet& imgs, unsigned int n, unsigned int k) {
    const SrcPanoImage& img = pano.imageAt(n);
    const bool cropped = img.getCropMode() != 0;
    o << "#-zeriv ";
    if (cropped && img.getAutoCenterCrop()) o << " autoCenterCrop=1";
    o << " cropFactor=" << img.getCropFactor();
    if (!img.getActive()) o << " disabled";
    o << "\n";

    o << "i w" << img.getSize().x << " h" << img.getSize().y << " f" << img.getProjection() << " ";
    for (int v = 0; v < imageVariableCount; ++v) variableTokens(imgs, n, k, static_cast<ImageVariableId>(v));

    if (cropped) {
      const vigra::Rect2D c = img.getCropRect();
      // The order is left, right, top, bottom, the same in which ImgInfo reads a crop text back.
      o << " S" << c.left() << "," << c.right() << "," << c.top() << "," << c.bottom();
    }
    if (!forOptimizer) {
      if (img.getVigCorrMode() != 0) o << " Vm" << img.getVigCorrMode();
      if (!img.getFlatfieldFilename().empty()) o << " Vf\"" << img.getFlatfieldFilename() << "\"";
      if (img.getResponseType() > 0) o << " Rt" << img.getResponseType();
      // Kept in a side buffer because the masks are printed after the control points, yet need the
      // script number known here.
      if (img.hasMasks()) printMaskLines(img, masks, k);
    }
    std::string name = strippedName(img.getFilename(), stripPrefix);
    // The optimiser input may carry a substitute, which is why checkTexts lets unsuitable names
    // pass in that form; a project file has been refused by then.
    if (forOptimizer && !isScriptSafeText(name)) name = "image" + std::to_string(k);
    o << " n\"" << name << "\"\n";
  }

  // The tokens of one image variable: values, or links to the lowest earlier image of the set
  // in the same chain.
  void variableTokens(const UIntSet& imgs, unsigned int n, unsigned int k, ImageVariableId id) {
    const SrcPanoImage& img = pano.imageAt(n);
    NamedVariables vars;
    img.addVariablesOf(id, vars);
    if (vars.empty()) return;
    bool linked = false;
    unsigned int target = 0;
    // The first image of the script has no earlier one to link to, so it writes its values even
    // when linked in the document.
    if (k != 0 && img.isVariableLinked(id)) {
      for (unsigned int j : pano.imagesSharingLink(n, id)) {
        // Stopping here relies on the chain being in ascending order. With a chain of 1, 3 and 6
        // and a set of {3, 6}, image 3 finds no earlier partner and writes its value, and image 6
        // links to script image 0.
        if (j >= n) break;
        if (imgs.count(j)) {
          linked = true;
          // The entry exists: j is in the set and below n, so imageLines has numbered it already.
          target = scriptNumber.at(j);
          break;
        }
      }
    }
    const std::set<std::string>& selected = selectionOf(optvars, n);
    for (const auto& [key, var] : vars) {
      if (forOptimizer && !pano.getOptimizerVariableNames().count(key)) continue;
      if (linked) {
        // Leaves before the v-line is written, so a linked variable is listed for optimising only
        // under the image that holds the value.
        o << key << "=" << target << " ";
        continue;
      }
      const bool optimised = selected.count(key) != 0;
      // The script number goes in, not the document number: y selected for the third image of the
      // set gives "v y2".
      if (optimised) vlines << "v " << key << k << "\n";
      // Starting values for the optimiser only; the document keeps its own.
      if (forOptimizer && optimised && (key == "a" || key == "b" || key == "c") && var.getValue() == 0.0)
        o << key << 1e-05 << " ";
      else if (forOptimizer && optimised && (key == "r" || key == "p" || key == "y") &&
               std::fabs(var.getValue()) < 1e-13)
        o << key << 0 << " ";
      else
        var.print(o) << " ";
    }
  }

  const Panorama& pano;
  std::ostream& o;
  const OptimizeSelection& optvars;
  bool forOptimizer;
  // References are stored, not copies, so the arguments must outlive the writer.
  const std::string& stripPrefix;
  std::map<unsigned int, unsigned int> scriptNumber;
  std::ostringstream vlines;
  std::ostringstream masks;
};

}  // namespace

bool writePanoramaScript(const Panorama& pano, std::ostream& out, const OptimizeSelection& optvars,
                         const PanoramaOptions& options, const UIntSet& imgs, bool forOptimizer,
                         const std::string& stripPrefix) {
  if (!checkTexts(pano, options, imgs, forOptimizer, stripPrefix)) return false;
  // Numbers are written in the C locale whatever the caller's stream is imbued with.
  std::ostringstream o;
  o.imbue(std::locale::classic());
  // The precision is taken over because the caller decides with it how many digits the reals get.
  o.precision(out.precision());

  if (forOptimizer)
    o << "# PTOptimizer script, written by zeriv\n\n";
  else
    o << "# zeriv project file\n#zeriv_ptoversion 2\n";
  options.printScriptLine(o, forOptimizer);
  o << "\n# image lines\n";

  ScriptWriter writer(pano, o, optvars, forOptimizer, stripPrefix);
  // Must stay ahead of optimiseLines, controlPointLines and maskLines, which give back what this
  // pass collected.
  writer.imageLines(imgs);
  // The bare v closes the list and is written even when nothing is selected.
  o << "\n\n# specify variables that should be optimized\n" << writer.optimiseLines() << "v\n";
  o << "\n\n# control points\n";
  writer.controlPointLines();
  o << "\n";
  const std::string maskText = writer.maskLines();
  if (!maskText.empty()) o << "# masks\n" << maskText << "\n";
  printOptionLines(options, o);

  out << o.str();
  out.flush();
  // A precision changed while printing into the buffer is passed on to the caller's stream.
  out.precision(o.precision());
  return true;
}

int writeData(const Panorama& pano, std::ostream& o) {
  UIntSet all;
  for (unsigned int i = 0; i < pano.getImageCount(); ++i) all.insert(i);
  try {
    // The document's path serves as the prefix to strip, so images below it are stored with
    // relative names.
    if (!writePanoramaScript(pano, o, pano.optimizeVariables(), pano.outputOptions(), all, false,
                             pano.getDocumentPath()))
      return kDocumentDataInvalid;
  } catch (const std::exception& e) {
    zeriv_utils::writeDiagnostic(zeriv_utils::LogLevel::Error, __FILE__, __LINE__,
                                 "ZerivBase::Panorama::writeData",
                                 std::string("could not write the panorama script: ") + e.what());
    return kDocumentDataInvalid;
  }
  // Flushed before the test so that an error that shows only when buffered output is written out
  // is still reported; writePanoramaScript itself does not look at the stream's state.
  o.flush();
  if (!o) {
    zeriv_utils::writeDiagnostic(zeriv_utils::LogLevel::Error, __FILE__, __LINE__,
                                 "ZerivBase::Panorama::writeData",
                                 "writing the panorama script failed");
    return kDocumentDataStreamFailed;
  }
  return kDocumentDataSuccess;
}

}  // namespace ZerivBase
