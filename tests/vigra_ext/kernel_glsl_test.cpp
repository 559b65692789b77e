// The kernels' GLSL weight bodies, character by character.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "vigra_ext/interpolators/InterpolatorNumber.h"
#include "vigra_ext/interpolators/KernelGlsl.h"
#include "zeriv_utils/GlslStream.h"

namespace vigra_ext {
namespace {

// Each call writes into a fresh stream, so nothing carries over from one kernel's text to the
// next.
template <class Kernel>
std::string kernelText() {
  std::ostringstream os = zeriv_utils::makeGlslStream();
  writeKernelGlsl<Kernel>(os);
  return os.str();
}

// Turns a run-time number into a kernel type: withKernel passes the lambda a kernel object, and
// only its type is used.
std::string kernelTextOf(int number) {
  return withKernel(number, [](auto kernel) { return kernelText<decltype(kernel)>(); });
}

TEST(KernelGlsl, CubicText) {
  // p is the distance from tap i to the sample point. With f = 0.25, taps 0 to 3 give 1.25, 0.25,
  // 0.75 and 1.75; the two inner taps take the first polynomial, the outer ones the second.
  EXPECT_EQ("    float A = -0.75000000000000000000;\n"
            "    float c = abs(i - 1.0);\n"
            "    float m = (i > 1.0) ? -1.0 : 1.0;\n"
            "    float p = c + m * f;\n"
            "    if (i == 1.0 || i == 2.0) {\n"
            "        return (( A + 2.0 )*p - ( A + 3.0 ))*p*p + 1.0;\n"
            "    } else {\n"
            "        return (( A * p - 5.0 * A ) * p + 8.0 * A ) * p - 4.0 * A;\n"
            "    }\n",
            kernelText<interp_cubic>());
}

TEST(KernelGlsl, BilinearAndNearestAreOneLine) {
  // With f = 0.25 the weights are 0.75 for i = 0 and 0.25 for i = 1.
  EXPECT_EQ("    return abs(i + f - 1.0);\n", kernelText<interp_bilin>());
  // At f = 0.5 exactly, the second tap gets the whole weight.
  EXPECT_EQ("    return (i == 0.0) ? float(f < 0.5) : float(f >= 0.5);\n", kernelText<interp_nearest>());
}

TEST(KernelGlsl, SincTextsDifferOnlyInTheirNumbers) {
  const std::string sinc8 = kernelText<interp_sinc<8>>();
  // At f = 0, tap 3 has x = 0; the guards then keep the factors at 1.0 instead of dividing zero by
  // zero.
  EXPECT_EQ("    float c = (i < 4.0000000000000000000) ? 1.0 : -1.0;\n"
            "    float x = c * (3.0000000000000000000 - i + f);\n"
            "    vec2 xpi = vec2(x, x / 4.0000000000000000000) * 3.1415926535897931000;\n"
            "    vec2 xsin = sin(xpi);\n"
            "    vec2 result = vec2(1.0, 1.0);\n"
            "    if (xpi.x != 0.0) result.x = xsin.x / xpi.x;\n"
            "    if (xpi.y != 0.0) result.y = xsin.y / xpi.y;\n"
            "    return result.x * result.y;\n",
            sinc8);
  std::string swapped = sinc8;
  // Half the tap count, and that half less one: 4 and 3 become 16 and 15. Both spellings carry 20
  // significant digits, so the wider number has one decimal fewer.
  for (auto [from, to] : {std::pair<std::string, std::string>{"4.0000000000000000000", "16.000000000000000000"},
                          {"3.0000000000000000000", "15.000000000000000000"}}) {
    // The search resumes behind the inserted text, so a replacement is never itself replaced.
    for (std::size_t at = swapped.find(from); at != std::string::npos; at = swapped.find(from, at + to.size()))
      swapped.replace(at, from.size(), to);
  }
  EXPECT_EQ(swapped, kernelText<interp_sinc<32>>());
}

TEST(KernelGlsl, LineCountsAndLayout) {
  // Needs an entry for every number below kernelCount.
  const int lines[] = {9, 4, 6, 8, 8, 1, 1, 8};  // by interpolator number
  for (int number = 0; number < kernelCount; ++number) {
    const std::string text = kernelTextOf(number);
    int count = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line); ++count)
      EXPECT_EQ(0u, line.find("    ")) << number << ": " << line;
    EXPECT_EQ(lines[number], count) << number;
    // getline also counts a last line without a newline, so the ending is checked separately.
    EXPECT_EQ('\n', text.back()) << number;
    EXPECT_EQ(text, kernelTextOf(number)) << "the text depends on the kernel alone";
  }
}

}  // namespace
}  // namespace vigra_ext
