// libpano13 reports through process-wide callbacks (dialogs on other platforms). The engine
// discards its messages and never lets its progress callback stop work.
#pragma once

namespace ZerivBase {
namespace PTools {

// Installs the callbacks once per process; safe to call from any thread, any number of times.
void installPano13Hooks();

}  // namespace PTools
}  // namespace ZerivBase
