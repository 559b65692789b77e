// The white-balance choices offered for one camera: "As Shot" and "Auto", then the camera's
// plain presets from the built-in table.
#pragma once

#include <string>
#include <vector>

#include "ui/raw/WhiteBalancePreset.h"

// The whole built-in table, in its order.
const std::vector<WhiteBalancePreset>& whiteBalancePresetTable();

// Entry 0 is "As Shot" (the camera's balance), entry 1 "Auto", then every preset of the camera
// with tuning 0 in table order. Makes match on their first word without regard to case
// ("Leica Camera AG" and "LEICA" are one maker, as are "NIKON" and the converter's "Nikon");
// models match exactly once surrounding blanks are trimmed.
std::vector<WhiteBalancePreset> whiteBalancePresets(const std::string& make,
                                                    const std::string& model);
