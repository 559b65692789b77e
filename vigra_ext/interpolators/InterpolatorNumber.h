// The numbers by which options, scripts and the remap drivers name a kernel, and the
// dispatch from such a number to the kernel type. The number is the kernel's index in
// KernelsByNumber; an unknown number is an error, never a silent fallback.
#pragma once

#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "vigra_ext/interpolators/Kernels.h"

namespace vigra_ext {

using KernelsByNumber = std::tuple<interp_cubic,     // 0
                                   interp_spline16,  // 1
                                   interp_spline36,  // 2
                                   interp_sinc<8>,   // 3
                                   interp_spline64,  // 4
                                   interp_bilin,     // 5
                                   interp_nearest,   // 6
                                   interp_sinc<32>>; // 7

constexpr int kernelCount = static_cast<int>(std::tuple_size_v<KernelsByNumber>);

template <int Number>
using KernelOf = std::tuple_element_t<Number, KernelsByNumber>;

namespace detail {
template <class Kernel, std::size_t... I>
constexpr int kernelIndex(std::index_sequence<I...>) {
  int found = -1;
  ((std::is_same_v<Kernel, std::tuple_element_t<I, KernelsByNumber>> ? found = int(I) : 0), ...);
  return found;
}

[[noreturn]] inline void throwUnknownInterpolator(int number) {
  throw std::invalid_argument("unknown interpolator number " + std::to_string(number) +
                              " (valid: 0 to " + std::to_string(kernelCount - 1) + ")");
}

template <int I, class F>
decltype(auto) withKernelFrom(int number, F&& f) {
  if constexpr (I + 1 == kernelCount) {
    if (number != I) throwUnknownInterpolator(number);
    return std::forward<F>(f)(KernelOf<I>{});
  } else {
    if (number == I) return std::forward<F>(f)(KernelOf<I>{});
    return withKernelFrom<I + 1>(number, std::forward<F>(f));
  }
}
}  // namespace detail

// The number of a kernel type (static_assert for a type that has none).
template <class Kernel>
constexpr int kernelNumber() {
  constexpr int n = detail::kernelIndex<Kernel>(std::make_index_sequence<kernelCount>{});
  static_assert(n >= 0, "not one of the numbered kernels");
  return n;
}

inline bool isInterpolatorNumber(int number) { return number >= 0 && number < kernelCount; }

// Calls f(Kernel{}) for the kernel of `number` and returns its result; throws
// std::invalid_argument for a number outside 0..7. Every call of f must return one type.
template <class F>
decltype(auto) withKernel(int number, F&& f) {
  if (!isInterpolatorNumber(number)) detail::throwUnknownInterpolator(number);
  return detail::withKernelFrom<0>(number, std::forward<F>(f));
}

}  // namespace vigra_ext
