/*
 * Checks the image set and texts first, then builds the whole script in a private string stream
 * and passes it to the caller's stream in one piece, so a refused call leaves the output
 * untouched. The writing loop indexes images without a range test of its own because the checks
 * have already walked the same set.
 */
#include "panodata/script/StitcherScriptWriter.h"

#include <locale>
#include <sstream>

#include "panodata/Panorama.h"
#include "panodata/script/ScriptText.h"
#include "zeriv_utils/diagnostics.h"

namespace ZerivBase {
namespace {

bool refuse(const std::string& message) {
  zeriv_utils::writeDiagnostic(zeriv_utils::LogLevel::Error, __FILE__, __LINE__,
                               "ZerivBase::Panorama::writeStitcherScript", message);
  return false;
}

bool checkTexts(const Panorama& pano, const PanoramaOptions& options, const UIntSet& imgs) {
  for (unsigned int n : imgs) {
    // Must come before the file name test, which already indexes the image.
    if (n >= pano.getImageCount())
      return refuse("no image " + std::to_string(n) + " in a document of " +
                    std::to_string(pano.getImageCount()) + " images");
    if (!isScriptSafeText(pano.imageAt(n).getFilename()))
      return refuse("file name cannot be written to a script (it holds a double quote or a line "
                    "break): " + escapedForMessage(pano.imageAt(n).getFilename()));
  }
  if (!isScriptSafeText(options.tiffCompression))
    return refuse("option text cannot be written to a script: " + escapedForMessage(options.tiffCompression));
  return true;
}

}  // namespace

bool writeStitcherScript(const Panorama& pano, std::ostream& out, const PanoramaOptions& options,
                         const UIntSet& imgs) {
  if (!checkTexts(pano, options, imgs)) return false;
  std::ostringstream o;
  // The global locale could otherwise bring in decimal commas or digit grouping, and commas
  // separate the crop values below.
  o.imbue(std::locale::classic());
  o.precision(out.precision());

  o << "# PTStitcher script, written by zeriv\n\n";
  options.printScriptLine(o, true);
  o << "\n# output image lines\n";
  for (unsigned int n : imgs) {
    const SrcPanoImage& img = pano.imageAt(n);
    o << "o w" << img.getSize().x << " h" << img.getSize().y << " f" << img.getProjection() << " ";
    // A variable is written only when its name is among the optimizer's names.
    for (const auto& [key, var] : img.toNamedVariables())
      if (pano.getOptimizerVariableNames().count(key)) var.print(o) << " ";
    o << " n\"" << img.getFilename() << "\"";
    if (img.getCropMode() != 0) {
      // The order is left, right, top, bottom: corners (10,20) and (110,220) give S10,110,20,220.
      const vigra::Rect2D c = img.getCropRect();
      o << " S" << c.left() << "," << c.right() << "," << c.top() << "," << c.bottom();
    }
    o << "\n";
  }
  o << "\n";

  out << o.str();
  out.flush();
  // Carries back a precision the printers may have changed in the private stream.
  out.precision(o.precision());
  return true;
}

}  // namespace ZerivBase
