#include "ui/raw/WhiteBalancePresets.h"

#include <cstring>

namespace {

std::string trimmed(const std::string& s) {
  const char* blanks = " \t\r\n";
  std::size_t b = s.find_first_not_of(blanks);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

// The maker's first word in lower case: the converter rewrites makes ("NIKON CORPORATION"
// becomes "Nikon"), and the table keeps some makers in two spellings.
std::string makerKey(const std::string& make) {
  std::string t = trimmed(make);
  std::string key = t.substr(0, t.find_first_of(" \t"));
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

}  // namespace

const std::vector<WhiteBalancePreset>& whiteBalancePresetTable() {
  static const std::vector<WhiteBalancePreset> table = {
#define WB_PRESET(make, model, name, tuning, r, g, b, x, source) \
  {make, model, name, tuning, {r, g, b, x}},
#include "ui/raw/white_balance_presets.def"
#undef WB_PRESET
  };
  return table;
}

std::vector<WhiteBalancePreset> whiteBalancePresets(const std::string& make,
                                                    const std::string& model) {
  std::vector<WhiteBalancePreset> list = {{"", "", "As Shot", 0, {0, 0, 0, 0}},
                                          {"", "", "Auto", 0, {0, 0, 0, 0}}};
  const std::string maker = makerKey(make);
  const std::string camera = trimmed(model);
  if (maker.empty() || camera.empty()) return list;
  for (const WhiteBalancePreset& p : whiteBalancePresetTable()) {
    if (p.tuning != 0 || makerKey(p.make) != maker || trimmed(p.model) != camera) continue;
    bool seen = false;  // a maker kept in two spellings must not list a preset twice
    for (std::size_t i = 2; i < list.size() && !seen; ++i)
      seen = std::strcmp(list[i].name, p.name) == 0;
    if (!seen) list.push_back(p);
  }
  return list;
}
