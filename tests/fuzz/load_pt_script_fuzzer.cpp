// libFuzzer target: any bytes given to the project reader give a result, never a crash; a
// text that reads is written back, and that text reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "panodata/Panorama.h"
#include "panodata/script/PanoramaScriptWriter.h"
#include "panodata/script/ProjectScriptReader.h"
#include "zeriv_utils/diagnostics.h"

namespace {

std::ostream& silentDiagnostics() {
  static std::ostringstream sink;
  sink.str("");
  return sink;
}

int readAndWrite(const std::string& text, ZerivBase::Panorama& pano, std::string& written) {
  std::istringstream in(text);
  const int result = ZerivBase::readData(pano, in);
  if (result != ZerivBase::kDocumentDataSuccess) return result;
  std::ostringstream out;
  const int writeResult = ZerivBase::writeData(pano, out);
  written = out.str();
  return writeResult;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zeriv_utils::setDiagnosticStream(&silentDiagnostics());
  const std::string text(reinterpret_cast<const char*>(data), size);

  ZerivBase::PanoramaMemento memento;
  int version = 0;
  std::istringstream in(text);
  ZerivBase::loadPTScript(memento, in, version, "/prefix/");

  ZerivBase::Panorama first;
  std::string written;
  if (readAndWrite(text, first, written) != ZerivBase::kDocumentDataSuccess) return 0;
  ZerivBase::Panorama second;
  std::string rewritten;
  if (readAndWrite(written, second, rewritten) != ZerivBase::kDocumentDataSuccess ||
      rewritten != written)
    std::abort();  // a written project must read back to the same text
  return 0;
}
