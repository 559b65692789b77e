// A camera's date stamp, burned into the lower right corner of a photo in thick orange
// seven-segment digits 18 px tall: "2026/12/17 10:30", and 12 minutes later for each photo
// after the first. The last digit changes from photo to photo, but photos five apart share the
// minutes.
#pragma once

#include <wx/image.h>

#include <string>

namespace date_stamp {

constexpr unsigned char kRed = 255, kGreen = 168, kBlue = 24;

inline void draw(wxImage& img, int photo) {
  constexpr int kH = 18, kW = 10, kT = 3, kAdvance = 14;
  // Segments a..g of each digit, as bits 0..6.
  static const int kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  const int minute = 30 + 12 * photo;
  const std::string text = "2026/12/17 " + std::to_string(10 + minute / 60) + ":" + (minute % 60 < 10 ? "0" : "") +
                           std::to_string(minute % 60);
  const int left = img.GetWidth() - 16 - kAdvance * static_cast<int>(text.size());
  const int top = img.GetHeight() - 16 - kH;
  const auto fill = [&](int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (x >= 0 && y >= 0 && x < img.GetWidth() && y < img.GetHeight()) img.SetRGB(x, y, kRed, kGreen, kBlue);
  };
  for (std::size_t k = 0; k < text.size(); ++k) {
    const int x = left + kAdvance * static_cast<int>(k), y = top;
    const char ch = text[k];
    if (ch == '/') {
      for (int r = 0; r < kH; ++r) fill(x + (kH - 1 - r) * (kW - kT) / (kH - 1), y + r, x + (kH - 1 - r) * (kW - kT) / (kH - 1) + kT, y + r + 1);
    } else if (ch == ':') {
      fill(x + 3, y + 4, x + 3 + kT, y + 4 + kT);
      fill(x + 3, y + kH - 4 - kT, x + 3 + kT, y + kH - 4);
    } else if (ch >= '0' && ch <= '9') {
      const int s = kSegments[ch - '0'], mid = y + kH / 2;
      if (s & 0x01) fill(x, y, x + kW, y + kT);                               // a
      if (s & 0x02) fill(x + kW - kT, y, x + kW, mid + 1);                    // b
      if (s & 0x04) fill(x + kW - kT, mid - 1, x + kW, y + kH);               // c
      if (s & 0x08) fill(x, y + kH - kT, x + kW, y + kH);                     // d
      if (s & 0x10) fill(x, mid - 1, x + kT, y + kH);                         // e
      if (s & 0x20) fill(x, y, x + kT, mid + 1);                              // f
      if (s & 0x40) fill(x, mid - kT / 2 - 1, x + kW, mid - kT / 2 + kT - 1); // g
    }
  }
}

}  // namespace date_stamp
