// The window settings of the program (list column widths and the like): a settings file in the
// writable data folder, installed as the toolkit's default settings object on first use so that
// nothing lands in the home folder.
#pragma once

class wxConfigBase;

namespace ui {

wxConfigBase* Settings();

}  // namespace ui
