// The converter's brightness factor for a brightness of -5.0 .. 5.0: rising with it, 1.0 at 0,
// never 0 (the converter renders a factor of 0 white).
#pragma once

double rawBrightness(double brightness);
