// The dialog's 24 x 24 symbols, drawn rather than shipped: a sun for brightness and two
// turning arrows for rotation.
#pragma once

#include <wx/bitmap.h>

wxBitmap rawBrightnessSymbol();
wxBitmap rawRotateSymbol(bool clockwise);
