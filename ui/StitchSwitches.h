// The switches of what a stitch does once the photos are placed, shown beside the lens and kept
// in the window settings between runs; each is on unless the user turned it off.
// "Even out exposure and vignetting": whether the photos' brightness is evened out.
// "Leave out the camera's marks": whether a date stamp, dust or a tripod that lies at the same
// pixels of every photo is left out of the panorama.
#pragma once

class wxCheckBox;
class wxWindow;

namespace ui {

bool EvenBrightnessSetting();
void SetEvenBrightnessSetting(bool on);
bool LeaveOutMarksSetting();
void SetLeaveOutMarksSetting(bool on);
bool MovedFromOnePhotoSetting();
void SetMovedFromOnePhotoSetting(bool on);

// The check boxes, showing the setting and storing each change.
wxCheckBox* CreateEvenBrightnessSwitch(wxWindow* parent);
wxCheckBox* CreateLeaveOutMarksSwitch(wxWindow* parent);
wxCheckBox* CreateMovedFromOnePhotoSwitch(wxWindow* parent);

}  // namespace ui
