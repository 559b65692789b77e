// The kernel part of a graphics-card remap: the body of the weight function of tap `i` at the
// fraction `f`, and the kernel's taps per axis.
#pragma once

#include <ostream>
#include <type_traits>

#include "vigra_ext/interpolators/Kernels.h"

namespace vigra_ext {

// Bilinear and nearest have no writer of their own: their text is one line.
template <class Kernel>
void writeKernelGlsl(std::ostream& os) {
  if constexpr (std::is_same_v<Kernel, interp_bilin>)
    os << "    return abs(i + f - 1.0);" << std::endl;
  else if constexpr (std::is_same_v<Kernel, interp_nearest>)
    os << "    return (i == 0.0) ? float(f < 0.5) : float(f >= 0.5);" << std::endl;
  else
    Kernel{}.writeGlsl(os);
}

}  // namespace vigra_ext
