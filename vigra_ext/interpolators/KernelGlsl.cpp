/*
 * Writes, for each kernel, the GLSL statements that compute the weight of tap i at fractional
 * offset f. The text reads i and f without declaring them and ends in a return, so the caller's
 * shader must wrap it in a function that supplies both. Taps count from 0 and are compared with
 * ==, so i must be a whole number. At f = 0 the last tap of the lower half weighs 1 and the others
 * vanish, up to rounding for the sinc.
 */
#include "vigra_ext/interpolators/KernelGlsl.h"

#include <ostream>

namespace vigra_ext {

void interp_cubic::writeGlsl(std::ostream& os) const {
  // p is the tap's distance from the sample point: 1+f, f, 1-f, 2-f for i = 0 to 3. At f = 0.5 the
  // inner taps get 0.59375 each and the outer ones -0.09375, which sum to 1.
  os << "    float A = " << -0.75 << ";" << std::endl
     << "    float c = abs(i - 1.0);" << std::endl
     << "    float m = (i > 1.0) ? -1.0 : 1.0;" << std::endl
     << "    float p = c + m * f;" << std::endl
     << "    if (i == 1.0 || i == 2.0) {" << std::endl
     << "        return (( A + 2.0 )*p - ( A + 3.0 ))*p*p + 1.0;" << std::endl
     << "    } else {" << std::endl
     << "        return (( A * p - 5.0 * A ) * p + 8.0 * A ) * p - 4.0 * A;" << std::endl
     << "    }" << std::endl;
}

void interp_spline16::writeGlsl(std::ostream& os) const {
  // One cubic per tap in Horner form; the final branch takes i = 0. The decimal points matter, as
  // 1/3 in GLSL is integer division and gives 0.
  os << "    return (i > 1.0) ? (i == 3.0) ? (( ( 1.0/3.0  * f - 1.0/5.0 ) * f -   2.0/15.0 ) * f)" << std::endl
     << "                                  : (( ( 6.0/5.0 - f     ) * f +   4.0/5.0 ) * f)" << std::endl
     << "                     : (i == 1.0) ? (( ( f - 9.0/5.0 ) * f -   1.0/5.0     ) * f + 1.0)" << std::endl
     << "                                  : (( ( -1.0/3.0 * f + 4.0/5.0     ) * f -   7.0/15.0 ) * f);"
     << std::endl;
}

void interp_spline36::writeGlsl(std::ostream& os) const {
  // Taps 2 and 3 are the centre pair: at f = 1 the weight has moved wholly from 2 to 3.
  os << "    return (i > 3.0) ? (i == 5.0) ? (( ( -  1.0/11.0  * f +  12.0/ 209.0 ) * f +   7.0/ 209.0  ) * f)"
     << std::endl
     << "                                  : (( (    6.0/11.0  * f -  72.0/ 209.0 ) * f -  42.0/ 209.0  ) * f)"
     << std::endl
     << "                     : (i > 1.0) ? (i == 3.0) ? (( ( - 13.0/11.0  * f + 288.0/ 209.0 ) * f + 168.0/ 209.0  ) * f)"
     << std::endl
     << "                                              : (( (   13.0/11.0  * f - 453.0/ 209.0 ) * f -   3.0/ 209.0  ) * f + 1.0)"
     << std::endl
     << "                                 : (i == 1.0) ? (( ( -  6.0/11.0  * f + 270.0/ 209.0 ) * f - 156.0/ 209.0  ) * f)"
     << std::endl
     << "                                              : (( (    1.0/11.0  * f -  45.0/ 209.0 ) * f +  26.0/ 209.0  ) * f);"
     << std::endl;
}

void interp_spline64::writeGlsl(std::ostream& os) const {
  // Here the centre pair is 3 and 4, so only the tap 3 branch ends in + 1.0.
  os << "    return (i > 3.0) ? (i > 5.0) ? (i == 7.0) ? (((  1.0/41.0 * f -   45.0/2911.0) * f -   26.0/2911.0) * f)"
     << std::endl
     << "                                              : (((- 6.0/41.0 * f +  270.0/2911.0) * f +  156.0/2911.0) * f)"
     << std::endl
     << "                                 : (i == 5.0) ? ((( 24.0/41.0 * f - 1080.0/2911.0) * f -  624.0/2911.0) * f)"
     << std::endl
     << "                                              : (((-49.0/41.0 * f + 4050.0/2911.0) * f + 2340.0/2911.0) * f)"
     << std::endl
     << "                     : (i > 1.0) ? (i == 3.0) ? ((( 49.0/41.0 * f - 6387.0/2911.0) * f -    3.0/2911.0) * f + 1.0)"
     << std::endl
     << "                                              : (((-24.0/41.0 * f + 4032.0/2911.0) * f - 2328.0/2911.0) * f)"
     << std::endl
     << "                                 : (i == 1.0) ? (((  6.0/41.0 * f - 1008.0/2911.0) * f +  582.0/2911.0) * f)"
     << std::endl
     << "                                              : (((- 1.0/41.0 * f +  168.0/2911.0) * f -   97.0/2911.0) * f);"
     << std::endl;
}

template <int N>
void interp_sinc<N>::writeGlsl(std::ostream& os) const {
  const double half = N / 2;
  // c mirrors the upper half so that x is a distance: for N = 8, tap 3 gives f and tap 4 gives 1 -
  // f. The zero tests avoid 0/0 at x = 0, where the weight stays 1.
  os << "    float c = (i < " << half << ") ? 1.0 : -1.0;" << std::endl
     << "    float x = c * (" << (half - 1) << " - i + f);" << std::endl
     << "    vec2 xpi = vec2(x, x / " << half << ") * " << M_PI << ";" << std::endl
     << "    vec2 xsin = sin(xpi);" << std::endl
     << "    vec2 result = vec2(1.0, 1.0);" << std::endl
     << "    if (xpi.x != 0.0) result.x = xsin.x / xpi.x;" << std::endl
     << "    if (xpi.y != 0.0) result.y = xsin.y / xpi.y;" << std::endl
     << "    return result.x * result.y;" << std::endl;
}

// The template body is visible only here, so another N needs its own line, placed after the
// definition.
template struct interp_sinc<8>;
template struct interp_sinc<32>;

}  // namespace vigra_ext
