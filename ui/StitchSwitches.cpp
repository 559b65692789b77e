/*
 * Three on/off choices are kept in the window settings, with no copy held here: each getter reads
 * the store, and each setter or click writes it. A check box takes its state from the store once,
 * when it is created, and from then on writes each click under the same key. A setter called later
 * changes the stored value but not a box that is already on screen.
 */
#include "ui/StitchSwitches.h"

#include "ui/UiSettings.h"

#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/intl.h>

namespace ui {

namespace {

const char* const kEvenBrightnessKey = "/Stitch/EvenBrightness";
const char* const kLeaveOutMarksKey = "/Stitch/LeaveOutMarks";
const char* const kMovedFromOnePhotoKey = "/Stitch/MovedFromOnePhoto";

bool readSwitch(const char* key) {
  bool on = true;
  // Read puts the default into on when the key is missing, so a first run gets true.
  Settings()->Read(key, &on, true);
  return on;
}

void writeSwitch(const char* key, bool on) {
  wxConfigBase* settings = Settings();
  settings->Write(key, on);
  // Written out at once, so the choice does not wait in memory for the program to end.
  settings->Flush();
}

wxCheckBox* createSwitch(wxWindow* parent, const wxString& label, const wxString& tip, const char* name,
                         const char* key) {
  auto* box = new wxCheckBox(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, name);
  box->SetToolTip(tip);
  // SetValue raises no checkbox event, so filling the box from the store does not write it back.
  box->SetValue(readSwitch(key));
  // The lambda copies only the pointer; it stays valid as long as the box because the keys are
  // string literals.
  box->Bind(wxEVT_CHECKBOX, [key](wxCommandEvent& event) { writeSwitch(key, event.IsChecked()); });
  return box;
}

}  // namespace

bool EvenBrightnessSetting() { return readSwitch(kEvenBrightnessKey); }
void SetEvenBrightnessSetting(bool on) { writeSwitch(kEvenBrightnessKey, on); }
bool LeaveOutMarksSetting() { return readSwitch(kLeaveOutMarksKey); }
void SetLeaveOutMarksSetting(bool on) { writeSwitch(kLeaveOutMarksKey, on); }
bool MovedFromOnePhotoSetting() { return readSwitch(kMovedFromOnePhotoKey); }
void SetMovedFromOnePhotoSetting(bool on) { writeSwitch(kMovedFromOnePhotoKey, on); }

wxCheckBox* CreateEvenBrightnessSwitch(wxWindow* parent) {
  return createSwitch(parent, _("Even out exposure and vignetting"),
                      _("Match the brightness and colour of the photos where they overlap and lighten "
                        "the lens's dark corners."),
                      "evenBrightness", kEvenBrightnessKey);
}

wxCheckBox* CreateLeaveOutMarksSwitch(wxWindow* parent) {
  return createSwitch(parent, _("Leave out the camera's marks"),
                      _("Find what lies at the same pixels of every photo while the scene changes (a date "
                        "stamp, a watermark, dust on the sensor, the tripod) and take those spots from the "
                        "other photos, or leave them empty where no other photo shows them."),
                      "leaveOutMarks", kLeaveOutMarksKey);
}

wxCheckBox* CreateMovedFromOnePhotoSwitch(wxWindow* parent) {
  return createSwitch(parent, _("Show what moved from one photo"),
                      _("Where the photos disagree (someone who walked on, a cloud that drifted, a roof "
                        "out of place) take that spot from one photo, sharp, instead of fading the two "
                        "into a ghost."),
                      "movedFromOnePhoto", kMovedFromOnePhotoKey);
}

}  // namespace ui
