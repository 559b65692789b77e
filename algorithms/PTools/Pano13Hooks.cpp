#include "algorithms/PTools/Pano13Hooks.h"

#include <mutex>

#include "algorithms/pano13.h"

namespace ZerivBase {
namespace PTools {
namespace {

void discardError(char*, va_list) {}
int alwaysContinue(int, char*) { return 1; }

}  // namespace

void installPano13Hooks() {
  static std::once_flag once;
  std::call_once(once, [] {
    PT_setErrorFcn(&discardError);
    PT_setProgressFcn(&alwaysContinue);
    PT_setInfoDlgFcn(&alwaysContinue);
  });
}

}  // namespace PTools
}  // namespace ZerivBase
