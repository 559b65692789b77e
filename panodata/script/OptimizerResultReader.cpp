/*
 * Walks the optimiser's output once, line by line, through three states that only move forward:
 * image lines, control-point distances, done. Lines carry no document numbers that are used here;
 * the n-th o-line or distance line is matched by its position to the n-th image or control point
 * of the set. Values go into the caller's tables and control points, while the document is only
 * read.
 */
#include "panodata/script/OptimizerResultReader.h"

#include <string>
#include <vector>

#include "panodata/Panorama.h"
#include "panodata/script/PTScriptParsing.h"
#include "zeriv_utils/diagnostics.h"
#include "zeriv_utils/stl_utils.h"
#include "zeriv_utils/utils.h"

namespace ZerivBase {
namespace {

// A key from this list that is missing from an o-line passes without a message; one from
// reportedKeys is reported as an error.
const char* const quietKeys[] = {"r", "p", "y", "TrX", "TrY", "TrZ"};
const char* const reportedKeys[] = {"v",  "a",  "b",  "c",  "d",  "e",  "g",   "t",
                                    "Va", "Vb", "Vc", "Vd", "Vx", "Vy", "Eev", "Er",
                                    "Eb", "Ra", "Rb", "Rc", "Rd", "Re"};

const std::string distanceHeader = "# Control Points: Distance between desired and fitted Position";

bool isDistanceHeader(const std::string& line) {
  return line == distanceHeader || line == distanceHeader + " (in Pixels)" ||
         line == distanceHeader + " (in \"Pixels\")";
}

void report(int sourceLine, const std::string& message) {
  zeriv_utils::writeDiagnostic(zeriv_utils::LogLevel::Error, __FILE__, sourceLine,
                               "ZerivBase::Panorama::parseOptimizerScript", message);
}

void readImageLine(const std::string& line, int lineNr, NamedVariables& table) {
  // Needed by the call but not used afterwards: a link token counts as read and leaves the table's
  // value as it was.
  int link = 0;
  for (const char* key : quietKeys)
    PTScriptParsing::readScriptVariable(zeriv_utils::map_get(table, key), link, line);
  for (const char* key : reportedKeys)
    if (!PTScriptParsing::readScriptVariable(zeriv_utils::map_get(table, key), link, line))
      report(__LINE__, std::string("Could not read ") + key + " at script line " +
                           std::to_string(lineNr));
}

}  // namespace

void parseOptimizerScript(const Panorama& pano, std::istream& in, const UIntSet& imgs,
                          NamedVariablesVector& vars, CPVector& cps) {
  // The set iterates in ascending order, so with images {2, 5} the first o-line belongs to image 2
  // and the second to image 5.
  const std::vector<unsigned int> documentImage(imgs.begin(), imgs.end());
  // Maps script point numbers to document point numbers. With images {1, 4} and points joining
  // 0-1, 1-4 and 4-4, it holds 1 and 2. The filter and order must stay the same as where the
  // script's control-point lines are written, or distances land on the wrong points.
  std::vector<std::size_t> documentPoint;
  const CPVector& all = pano.allControlPoints();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (imgs.count(all[i].image1) && imgs.count(all[i].image2)) documentPoint.push_back(i);

  enum { ImageLines, Distances, Done } state = ImageLines;
  std::size_t imageLines = 0, distanceLines = 0;
  int lineNr = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNr;
    if (state == ImageLines) {
      if (isDistanceHeader(line)) {
        if (imageLines != documentImage.size())
          report(__LINE__, "Read only " + std::to_string(imageLines) + " images from PTOptimizer file");
        state = Distances;
      } else if (!line.empty() && line[0] == 'o') {
        if (imageLines < documentImage.size())
          readImageLine(line, lineNr, vars.at(documentImage[imageLines]));
        // Counts lines beyond the set too, so that a surplus is also noticed when the distance
        // header arrives.
        ++imageLines;
      }
    } else if (state == Distances) {
      if (!line.empty() && line[0] == 'C') {
        state = Done;
      } else if (line.compare(0, 18, "# Control Point No") == 0) {
        // Stays -1 when the line has no colon, which marks the point as having no distance read.
        double distance = -1.0;
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) zeriv_utils::stringToDouble(line.substr(colon + 1), distance);
        if (distanceLines < documentPoint.size() && documentPoint[distanceLines] < cps.size())
          cps[documentPoint[distanceLines]].error = distance;
        // Advances even when nothing was stored, to keep later lines in step with their points.
        ++distanceLines;
      }
    }
  }
}

}  // namespace ZerivBase
