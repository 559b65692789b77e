/*
 * Links a check box to one stored boolean: the box reads it when created and writes it back on
 * each click.
 */
#include "ui/EvenBrightnessSwitch.h"

#include "ui/UiSettings.h"

#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/intl.h>

namespace ui {

namespace {
const char* const kKey = "/Stitch/EvenBrightness";
}

bool EvenBrightnessSetting() {
  // Starts as true and passes true as the default, so a missing entry reads as on.
  bool on = true;
  Settings()->Read(kKey, &on, true);
  return on;
}

void SetEvenBrightnessSetting(bool on) {
  wxConfigBase* settings = Settings();
  settings->Write(kKey, on);
  // Writes the change out at once instead of leaving it to the settings object's end.
  settings->Flush();
}

wxCheckBox* CreateEvenBrightnessSwitch(wxWindow* parent) {
  auto* box = new wxCheckBox(parent, wxID_ANY, _("Even out exposure and vignetting"), wxDefaultPosition,
                             wxDefaultSize, 0, wxDefaultValidator, "evenBrightness");
  box->SetToolTip(_("Match the brightness and colour of the photos where they overlap and lighten "
                    "the lens's dark corners."));
  box->SetValue(EvenBrightnessSetting());
  box->Bind(wxEVT_CHECKBOX, [](wxCommandEvent& event) { SetEvenBrightnessSetting(event.IsChecked()); });
  return box;
}

}  // namespace ui
