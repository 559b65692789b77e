// "Even out exposure and vignetting": whether a stitch evens the photos' brightness once they
// are placed. On unless the user turned it off; kept in the window settings between runs.
#pragma once

class wxCheckBox;
class wxWindow;

namespace ui {

bool EvenBrightnessSetting();
void SetEvenBrightnessSetting(bool on);

// The check box, showing the setting and storing each change.
wxCheckBox* CreateEvenBrightnessSwitch(wxWindow* parent);

}  // namespace ui
