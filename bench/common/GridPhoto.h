// The detection benchmarks' photo: the grid's first view in grey (800 x 600), and the same
// photo at twice the size. Not valid where the test data are missing.
#pragma once

#include <wx/image.h>
#include <wx/init.h>

#include <string>

inline const wxImage& gridPhoto() {
  static wxInitializer init;
  static const wxImage grey = [] {
    wxInitAllImageHandlers();
    wxImage img;
    img.LoadFile(std::string(VELMORA_TEST_DATA) + "/photos/grid6/view01.png");
    return img.ConvertToGreyscale(0.299, 0.587, 0.114);
  }();
  return grey;
}

inline const wxImage& largeGridPhoto() {
  static const wxImage large = [] {
    const wxImage& img = gridPhoto();
    return img.IsOk() ? img.Scale(2 * img.GetWidth(), 2 * img.GetHeight(), wxIMAGE_QUALITY_BICUBIC) : wxImage();
  }();
  return large;
}
