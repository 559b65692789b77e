#include "algorithms/optimizer/OptimizerRun.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <locale>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "algorithms/PTools/Pano13Hooks.h"
#include "algorithms/pano13.h"
#include "panodata/Panorama.h"
#include "panodata/script/PanoramaScriptWriter.h"
#include "zeriv_utils/diagnostics.h"

namespace ZerivBase {
namespace PTools {
namespace {

std::atomic<std::int64_t> g_runLimitMs{5 * 60 * 1000};

// The objective function and the error routine read libpano13's one global record.
std::mutex& optimizerMutex() {
  static std::mutex m;
  return m;
}

// The refusal line goes to the engine's diagnostic stream as it stands, without the usual
// prefix: log readers look for exactly this text.
void reportBadParams() {
  std::ostream* current = zeriv_utils::setDiagnosticStream(nullptr);
  zeriv_utils::setDiagnosticStream(current);
  std::ostream& os = current ? *current : std::cerr;
  os << "Bad params" << std::endl;
}

// The optimiser form of the whole document; false when the writer refuses it.
bool writeOptimizerScript(const PanoramaData& pano, std::string& text) {
  const auto* document = dynamic_cast<const Panorama*>(&pano);
  if (document == nullptr) {
    ZERIV_ERROR("the optimiser script can only be written for a panorama document");
    return false;
  }
  UIntSet all;
  for (unsigned int i = 0; i < pano.getImageCount(); ++i) all.insert(i);
  std::ostringstream script;
  script.imbue(std::locale::classic());
  if (!writePanoramaScript(*document, script, pano.optimizeVariables(), pano.outputOptions(), all, true, ""))
    return false;
  text = script.str();
  return true;
}

// libpano13 brings angles into range by repeated steps of 360 degrees, which never end for an
// infinite or huge angle, and a NaN spreads over every variable it touches: such a document
// is refused before it reaches the library.
constexpr double kLargestAngle = 1e6;

bool variablesAreUsable(const PanoramaData& pano) {
  static const char* const keys[] = {"v", "a", "b", "c", "d", "e", "g", "t", "r", "p", "y"};
  for (unsigned int i = 0; i < pano.getImageCount(); ++i) {
    const NamedVariables vars = pano.variableTableOfImage(i);
    for (const char* key : keys) {
      const auto it = vars.find(key);
      if (it == vars.end()) continue;
      const double value = it->second.getValue();
      const bool angle = key[0] == 'r' || key[0] == 'p' || key[0] == 'y';
      if (!std::isfinite(value) || (angle && std::fabs(value) > kLargestAngle)) {
        ZERIV_ERROR("variable " << key << " of image " << i << " cannot be optimised: " << value);
        return false;
      }
    }
  }
  return true;
}

// A point that is no position on its photo never reaches the library (see
// impossibleControlPoint), however it came into the document.
bool pointsAreUsable(const PanoramaData& pano) {
  const unsigned int images = pano.getImageCount();
  const CPVector& points = pano.allControlPoints();
  for (std::size_t k = 0; k < points.size(); ++k) {
    const ControlPoint& p = points[k];
    if (p.image1 >= images || p.image2 >= images) continue;  // the script writer leaves it out
    const vigra::Size2D first = pano.imageAt(p.image1).getSize(), second = pano.imageAt(p.image2).getSize();
    const std::string why = impossibleControlPoint(p, &first, &second);
    if (!why.empty()) {
      ZERIV_ERROR("control point " << k << " between images " << p.image1 << " and " << p.image2
                                   << " cannot be optimised: " << why);
      return false;
    }
  }
  return true;
}

// Releases the record on every way out, a refused script's too: the parser leaves what it had
// filled when it stops, and the record starts zeroed, so its own dispose frees just that.
class ParsedRecord {
 public:
  ParsedRecord() { std::memset(&info, 0, sizeof info); }
  ~ParsedRecord() { DisposeAlignInfo(&info); }
  ParsedRecord(const ParsedRecord&) = delete;
  ParsedRecord& operator=(const ParsedRecord&) = delete;

  AlignInfo info;
};

}  // namespace

std::chrono::milliseconds setOptimizerRunLimit(std::chrono::milliseconds limit) {
  return std::chrono::milliseconds(g_runLimitMs.exchange(limit.count()));
}

NamedVariablesVector readOptimizedVariables(const AlignInfo& info) {
  NamedVariablesVector result;
  if (info.im == nullptr) return result;
  for (int i = 0; i < info.numIm; ++i) {
    const Image& im = info.im[i];
    const cPrefs& cp = im.cP;
    NamedVariables vars;
    auto add = [&vars](const char* name, double value) { vars.insert({name, Variable(name, value)}); };
    add("TrX", cp.trans_x);
    add("TrY", cp.trans_y);
    add("TrZ", cp.trans_z);
    add("v", im.hfov);
    add("y", im.yaw);
    add("r", im.roll);
    add("p", im.pitch);
    // Rising powers; the first coefficient is 1 - (a + b + c).
    add("a", cp.radial_params[0][3]);
    add("b", cp.radial_params[0][2]);
    add("c", cp.radial_params[0][1]);
    add("e", cp.vertical_params[0]);
    add("d", cp.horizontal_params[0]);
    add("g", cp.shear_x);
    add("t", cp.shear_y);
    result.push_back(std::move(vars));
  }
  return result;
}

CPVector readOptimizedControlPointErrors(const AlignInfo& info) {
  CPVector result;
  if (info.cpt == nullptr) return result;
  for (int k = 0; k < info.numPts; ++k) {
    const controlPoint& p = info.cpt[k];
    ControlPoint cp(static_cast<std::uint32_t>(p.num[0]), p.x[0], p.y[0],
                    static_cast<std::uint32_t>(p.num[1]), p.x[1], p.y[1], 0);
    cp.error = std::sqrt(distSquared(k));
    result.push_back(cp);
  }
  return result;
}

int optimizePanoramaScript(PanoramaData& pano, const char* script) {
  installPano13Hooks();
  std::string text;
  if (script != nullptr) {
    text = script;
  } else if (!variablesAreUsable(pano) || !pointsAreUsable(pano)) {
    reportBadParams();
    return kOptimizeParamsRefused;
  } else if (!writeOptimizerScript(pano, text)) {
    reportBadParams();
    return kOptimizeScriptRefused;
  }
  // The parser takes a writable text; it works on a private copy.
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');

  std::lock_guard<std::mutex> lock(optimizerMutex());
  ParsedRecord record;
  if (ParseScript(buffer.data(), &record.info) != 0) {
    reportBadParams();
    return kOptimizeScriptRefused;
  }
  if (CheckParams(&record.info) != 0) {
    reportBadParams();
    return kOptimizeParamsRefused;
  }

  AlignInfo& info = record.info;
  info.fcn = fcnPano;
  SetGlobalPtr(&info);
  OptInfo opt;
  std::memset(&opt, 0, sizeof opt);
  opt.numVars = info.numParam;
  opt.numData = info.numPts;
  opt.SetVarsToX = SetLMParams;
  opt.SetXToVars = SetAlignParams;
  opt.fcn = info.fcn;
  opt.message[0] = '\0';
  const std::chrono::milliseconds limit(g_runLimitMs.load());
  {
    OptimizerTimeLimit deadline(limit);
    RunLMOptimizer(&opt);
    if (deadline.reached()) {
      SetGlobalPtr(nullptr);
      ZERIV_ERROR("the optimiser was stopped after " << limit.count() / 1000.0 << " s, its time limit, with "
                                                     << info.numParam << " variables and " << info.numPts
                                                     << " control points; the document is left as it was");
      return kOptimizeTimedOut;
    }
  }

  NamedVariablesVector vars = readOptimizedVariables(info);
  CPVector errors = readOptimizedControlPointErrors(info);
  SetGlobalPtr(nullptr);
  pano.setAllVariables(vars);
  pano.copyErrors(errors);
  return kOptimizeDone;
}

}  // namespace PTools
}  // namespace ZerivBase
