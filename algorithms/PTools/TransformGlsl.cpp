// The GLSL form of libpano13's step functions, one writer per step. The texts keep the
// evaluation order of the graphics-card programs they were written for; numbers go through the
// caller's stream formatting.
#include <ostream>

#include "algorithms/PTools/TransformGlsl.h"
#include "algorithms/pano13.h"

namespace ZerivBase {
namespace PTools {

namespace {

// Numbers are printed with the stream's own precision, so the caller must set enough digits; six,
// the default, would write 3.14159.
constexpr double glslPi = 3.141592653589793;
constexpr double glslHalfPi = 1.5707963267948966;

// Follows an if in the writers below. It sets flags and does not leave the shader; the surrounding
// program must declare discardA and discardB and act on them.
const char* const discardLine = "{ discardA = 0.0; discardB = 1.0; }";

const double* numbers(void* params) { return static_cast<const double*>(params); }

void glslRotateErect(std::ostream& os, void* params) {
  const double* p = numbers(params);
  os << "    // rotate_erect(" << p[0] << ", " << p[1] << ")\n"
     << "    {\n"
     << "        " << (p[1] == 0.0 ? "//" : "") << "src.s += " << p[1] << ";\n"
     << "        float w = (abs(src.s) > " << p[0] << ") ? 1.0 : 0.0;\n"
     << "        float n = (src.s < 0.0) ? 0.5 : -0.5;\n"
     << "        src.s += w * " << (p[0] * -2) << " * ceil(src.s / " << (p[0] + p[0]) << " + n);\n"
     << "    }\n";
}

void glslResize(std::ostream& os, void* params) {
  const double* p = numbers(params);
  os << "    // resize(" << p[0] << ", " << p[1] << ")\n"
     << "    src *= vec2(" << p[0] << ", " << p[1] << ");\n";
}

void glslVert(std::ostream& os, void* params) {
  const double* p = numbers(params);
  os << "    // vert(" << p[0] << ")\n"
     << "    src.t += " << p[0] << ";\n";
}

void glslHoriz(std::ostream& os, void* params) {
  const double* p = numbers(params);
  os << "    // horiz(" << p[0] << ")\n"
     << "    src.s += " << p[0] << ";\n";
}

// The right side is evaluated before the addition, so both components use the old src. With p =
// (0.1, 0), the point (10, 20) becomes (12, 20).
void glslShear(std::ostream& os, void* params) {
  const double* p = numbers(params);
  os << "    // shear(" << p[0] << ", " << p[1] << ")\n"
     << "    src += (src.ts * vec2(" << p[0] << ", " << p[1] << "));\n";
}

// atan_safe, atan2_safe and atan2_xge0 are not GLSL built-ins; the program that takes this text
// must define them.
void glslErectPano(std::ostream& os, void* params) {
  const double* p = numbers(params);
  os << "    // erect_pano(" << p[0] << ")\n"
     << "    src.t = " << p[0] << " * atan_safe(src.t / " << p[0] << ");\n";
}

// src.t goes first because it needs the old src.s. With p[0] = 100 the point (100, 0) maps to
// (78.54, 0), a tangent of 1 becoming 45 degrees.
void glslErectRect(std::ostream& os, void* params) {
  const double* p = numbers(params);
  os << "    // erect_rect(" << p[0] << ")\n"
     << "    src.t = " << p[0] << " * atan2_xge0(src.t, length(vec2(" << p[0] << ", src.s)));\n"
     << "    src.s = " << p[0] << " * atan2_safe(src.s, " << p[0] << ");\n";
}

// Turns a distance and direction from the centre into longitude and latitude. s starts at 1 /
// p[0], the limit of sin(theta) / r as r goes to 0, so the centre needs no division by zero. v1 is
// saved before src.s is overwritten, because the src.t line still needs it.
void glslErectSphereTp(std::ostream& os, void* params) {
  const double* p = numbers(params);
  os << "    // erect_sphere_tp(" << p[0] << ")\n"
     << "    {\n"
     << "        float r = length(src);\n"
     << "        float theta = r / " << p[0] << ";\n"
     << "        float s = " << (1 / p[0]) << ";\n"
     << "        if (theta != 0.0) { s = sin(theta) / r; }\n"
     << "        float v1 = s * src.s;\n"
     << "        float v0 = cos(theta);\n"
     << "        src.s = " << p[0] << " * atan2_safe(v1, v0);\n"
     << "        src.t = " << p[0] << " * atan_safe(s * src.t / length(vec2(v0, v1)));\n"
     << "    }\n";
}

void glslSphereTpErect(std::ostream& os, void* params) {
  const double* p = numbers(params);
  os << "    // sphere_tp_erect(" << p[0] << ")\n"
     << "    {\n"
     << "        float phi = src.s / " << p[0] << ";\n"
     << "        float theta = -src.t / " << p[0] << " + " << glslHalfPi << ";\n"
     << "        if (theta < 0.0) {\n"
     << "            theta = -theta;\n"
     << "            phi += " << glslPi << ";\n"
     << "        }\n"
     << "        if (theta > " << glslPi << ") {\n"
     << "            theta = " << glslPi << " - (theta - " << glslPi << ");\n"
     << "            phi += " << glslPi << ";\n"
     << "        }\n"
     << "        float s = sin(theta);\n"
     << "        vec2 v = vec2(s * sin(phi), cos(theta));\n"
     << "        float r = length(v);\n"
     << "        theta = " << p[0] << " * atan2_safe(r, s * cos(phi));\n"
     << "        src = v * (theta / r);\n"
     << "    }\n";
}

// Cubic polynomial in Horner form, with p[0] the constant term and p[4] the length that counts as
// r = 1. The values 0.98, 0.03, -0.02, 0.01 leave r = 1 in place and scale r = 2 by 1.04.
void glslVertical(std::ostream& os, void* params) {
  const double* p = numbers(params);
  os << "    // vertical(" << p[0] << ", " << p[1] << ", " << p[2] << ", " << p[3] << ", " << p[4] << ")\n"
     << "    {\n"
     << "        float r = abs(src.t / " << p[4] << ");\n"
     << "        float scale = ((" << p[3] << " * r + " << p[2] << ") * r + " << p[1] << ") * r + " << p[0] << ";\n"
     << "        src.t *= scale;\n"
     << "    }\n";
}

// Moves src.s by an amount that depends on src.t alone. p[0] is not used. With p[1] = 0.01 and the
// other coefficients 0, src.t = -200 moves src.s by 2.
void glslDeregister(std::ostream& os, void* params) {
  const double* p = numbers(params);
  os << "    // deregister(" << p[1] << ", " << p[2] << ", " << p[3] << ", " << p[4] << ")\n"
     << "    {\n"
     << "        float r = abs(src.t / " << p[4] << ");\n"
     << "        float scale = (" << p[3] << " * r + " << p[2] << ") * r + " << p[1] << ";\n"
     << "        src.s += abs(src.t) * scale;\n"
     << "    }\n";
}

// The polynomial holds below the radius p[5], compared after division by p[4]. From there outwards
// the factor 1000 throws the point far out, normally beyond the photo, so the polynomial cannot
// fold outer points back into it.
void glslRadial(std::ostream& os, void* params) {
  const double* p = numbers(params);
  os << "    // radial(" << p[0] << ", " << p[1] << ", " << p[2] << ", " << p[3] << ", " << p[4] << ", " << p[5]
     << ")\n"
     << "    {\n"
     << "        float r = length(src) / " << p[4] << ";\n"
     << "        float scale = 1000.0; \n"
     << "        if (r < " << p[5] << ") {\n"
     << "            scale = ((" << p[3] << " * r + " << p[2] << ") * r + " << p[1] << ") * r + " << p[0] << ";\n"
     << "        }\n"
     << "        src *= scale;\n"
     << "    }\n";
}

// v is taken from the old src because src.s is overwritten before src.t is worked out. src.t ends
// as p[0] times the tangent of the latitude, where erect_sphere_tp gives the latitude itself.
void glslPanoSphereTp(std::ostream& os, void* params) {
  const double* p = numbers(params);
  os << "    // pano_sphere_tp(" << p[0] << ")\n"
     << "    {\n"
     << "        float r = length(src);\n"
     << "        float theta = r / " << p[0] << ";\n"
     << "        float s = " << (1 / p[0]) << ";\n"
     << "        if (theta != 0.0) s = sin(theta) / r;\n"
     << "        vec2 v = vec2(cos(theta), s * src.s);\n"
     << "        src.s = " << p[0] << " * atan2_safe(v.t, v.s);\n"
     << "        src.t = " << p[0] << " * s * src.t / length(v);\n"
     << "    }\n";
}

// rho stretches an angle to its tangent: at theta = pi / 4 it is 1 / 0.7854 = 1.273. At 0 the
// limit is 1; from a right angle on, a flat plane has no such point, so a huge factor sends it far
// away.
void glslRectSphereTp(std::ostream& os, void* params) {
  const double* p = numbers(params);
  os << "    // rect_sphere_tp(" << p[0] << ")\n"
     << "    {\n"
     << "        float r = length(src);\n"
     << "        float theta = r / " << p[0] << ";\n"
     << "        float rho = 0.0;\n"
     << "        if (theta >= " << glslHalfPi << ") rho = 1.6e16;\n"
     << "        else if (theta == 0.0) rho = 1.0;\n"
     << "        else rho = tan(theta) / theta;\n"
     << "        src *= rho;\n"
     << "    }\n";
}

// Its parameter is a pair: the 3 x 3 matrix (row by row) and the distance.
void glslPerspSphere(std::ostream& os, void* params) {
  void* const* pair = static_cast<void* const*>(params);
  const double* m = static_cast<const double*>(pair[0]);
  const double d = *static_cast<const double*>(pair[1]);
  auto at = [m](int row, int column) { return m[row * 3 + column]; };
  // GLSL's mat3 takes its values column by column, so the indices are written transposed to keep m
  // equal to the C matrix. v * m then treats v as a row: u.s = v.s * m(0,0) + v.t * m(1,0) + v.p *
  // m(2,0).
  os << "    // persp_sphere(" << d << ")\n"
     << "    {\n"
     << "        mat3 m = mat3(" << at(0, 0) << ", " << at(1, 0) << ", " << at(2, 0) << ",\n"
     << "                      " << at(0, 1) << ", " << at(1, 1) << ", " << at(2, 1) << ",\n"
     << "                      " << at(0, 2) << ", " << at(1, 2) << ", " << at(2, 2) << ");\n"
     << "        float r = length(src);\n"
     << "        float theta = r / " << d << ";\n"
     << "        float s = 0.0;\n"
     << "        if (r != 0.0) s = sin(theta) / r;\n"
     << "        vec3 v = vec3(s * src.s, s * src.t, cos(theta));\n"
     << "        vec3 u = v * m;\n"
     << "        r = length(u.st);\n"
     << "        theta = 0.0;\n"
     << "        if (r != 0.0) theta = " << d << " * atan2_safe(r, u.p) / r;\n"
     << "        src = theta * u.st;\n"
     << "    }\n";
}

// atan(sinh(y)) is the inverse of the Mercator stretch: src.t = p[0] gives p[0] * atan(1.1752) =
// 0.866 * p[0]. src.s needs no change.
void glslErectMercator(std::ostream& os, void* params) {
  const double* p = numbers(params);
  os << "    // erect_mercator(" << p[0] << ")\n"
     << "    src.t = " << p[0] << " * atan_safe(sinh(src.t/" << p[0] << "));\n";
}

// The same curve as Mercator with the height scaled by 0.8 going in and 1.25 coming out; for p[0]
// = 100 the text holds 125 and 0.008.
void glslErectMillerCylindrical(std::ostream& os, void* params) {
  const double* p = numbers(params);
  os << "    // erect_millercylindrical(" << p[0] << ")\n"
     << "    src.t = " << (p[0] * 1.25) << " * atan_safe(sinh(src.t * " << (4 / (p[0] * 5)) << "));\n";
}

void glslErectLambert(std::ostream& os, void* params) {
  const double* p = numbers(params);
  os << "    // erect_lambert(" << p[0] << ")\n"
     << "    src.t = " << p[0] << " * asin(src.t / " << p[0] << ");\n";
}

void glslErectTransMercator(std::ostream& os, void* params) {
  const double* p = numbers(params);
  os << "    // erect_transmercator(" << p[0] << ")\n"
     << "    {\n"
     << "        src /= " << p[0] << ";\n"
     << "        if (abs(src.t) > " << glslPi << ") " << discardLine << "\n"
     << "        float x = src.s;\n"
     << "        src.s = " << p[0] << " * atan2_safe(sinh(src.s), cos(src.t));\n"
     << "        src.t = " << p[0] << " * asin(sin(src.t) / cosh(x));\n"
     << "    }\n";
}

void glslErectSinusoidal(std::ostream& os, void* params) {
  const double* p = numbers(params);
  os << "    // erect_sinusoidal(" << p[0] << ")\n"
     << "    src.s /= cos(src.t / " << p[0] << ");\n"
     << "    if (abs(src.s) > " << (p[0] * glslPi) << ") " << discardLine << "\n";
}

// ro and c are taken from the scaled point before src changes; ro = 1 gives c = 2 * asin(0.5), or
// 60 degrees. The test near ro = 0 avoids 0 / 0 at the centre.
void glslErectLambertAzimuthal(std::ostream& os, void* params) {
  const double* p = numbers(params);
  os << "    // erect_lambertazimuthal(" << p[0] << ")\n"
     << "    {\n"
     << "        src /= " << p[0] << ";\n"
     << "        if (any(greaterThan(abs(src), vec2(" << glslPi << ", " << glslPi << ")))) " << discardLine << "\n"
     << "        float ro = length(src);\n"
     << "        if (abs(ro) <= 1.0e-10) src = vec2(0.0, 0.0);\n"
     << "        else {\n"
     << "            float c = 2.0 * asin(ro / 2.0);\n"
     << "            src.t = " << p[0] << " * asin((src.t * sin(c)) / ro);\n"
     << "            if (abs(ro * cos(c)) <= 1.0e-10) src.s = 0.0;\n"
     << "            else src.s = " << p[0] << " * atan2_safe(src.s * sin(c), (ro * cos(c)));\n"
     << "        }\n"
     << "    }\n";
}

// src.t can be replaced before src.s because y and x use src.s, sin_c, cos_c and rh alone. rh = 2
// gives c = 90 degrees.
void glslErectStereographic(std::ostream& os, void* params) {
  const double* p = numbers(params);
  os << "    // erect_stereographic(" << p[0] << ")\n"
     << "    {\n"
     << "        src /= " << p[0] << ";\n"
     << "        float rh = length(src);\n"
     << "        float c = 2.0 * atan_safe(rh / 2.0);\n"
     << "        float sin_c = sin(c);\n"
     << "        float cos_c = cos(c);\n"
     << "        if (abs(rh) <= 1.0e-10) " << discardLine << "\n"
     << "        src.t = asin((src.t * sin_c) / rh) * " << p[0] << ";\n"
     << "        if (abs(cos_c) < 1.0e-10 && abs(src.s) < 1.0e-10) " << discardLine << "\n"
     << "        float y = src.s * sin_c;\n"
     << "        float x = cos_c * rh;\n"
     << "        src.s = atan2_safe(y, x) * " << p[0] << ";\n"
     << "    }\n";
}

// Gets the whole parameter block; one run of the step makes libpano13 compute the panorama's
// precomputed values that the text writes in.
void glslErectAlbersEqualAreaConic(std::ostream& os, void* params) {
  auto* mp = static_cast<MakeParams*>(params);
  double x = 0.0;
  double y = 0.0;
  const bool checked = erect_albersequalareaconic(0.0, 0.0, &x, &y, params) != 0;
  const double d = mp->distance;
  const double* c = mp->pn->precomputedValue;
  // For a negative c[0], both atan2 arguments change sign, which turns the angle by half a circle
  // to suit the cone's opposite opening.
  const bool flip = c[0] < 0.0;
  os << "    // erect_albersequalareaconic(...)\n"
     << "    {\n";
  if (!checked) os << "        // albersEqualAreaConic_ParamCheck failed\n";
  os << "        src /= " << d << ";\n"
     << "        src.t += " << c[3] << ";\n"
     << "        float rho2 = (src.s * src.s + (" << c[2] << " - src.t) * (" << c[2] << " - src.t));\n"
     << "        float theta = atan2_safe(" << (flip ? "-" : "") << "src.s, " << (flip ? "-1.0 * " : "") << "("
     << c[2] << " - src.t));\n"
     << "        float phi = asin((" << c[1] << " - rho2 * " << c[4] << ") / " << c[6] << ");\n"
     << "        float lambda = theta / " << c[0] << ";\n"
     << "        if (abs(lambda) > " << glslPi << ") " << discardLine << "\n"
     << "        src.s = " << d << " * lambda;\n"
     << "        src.t = " << d << " * phi;\n"
     << "    }\n";
}

using StepFunction = int (*)(double, double, double*, double*, void*);
using StepWriter = void (*)(std::ostream&, void*);

struct StepGlsl {
  StepFunction function;
  StepWriter writer;
};

// The function's address is the key, so a step gets a GLSL form by adding its writer here. The
// functions are distinct, so the order does not affect the result.
const StepGlsl stepWriters[] = {
    {rotate_erect, glslRotateErect},
    {resize, glslResize},
    {vert, glslVert},
    {horiz, glslHoriz},
    {shear, glslShear},
    {erect_pano, glslErectPano},
    {erect_rect, glslErectRect},
    {erect_sphere_tp, glslErectSphereTp},
    {sphere_tp_erect, glslSphereTpErect},
    {vertical, glslVertical},
    {deregister, glslDeregister},
    {radial, glslRadial},
    {pano_sphere_tp, glslPanoSphereTp},
    {rect_sphere_tp, glslRectSphereTp},
    {persp_sphere, glslPerspSphere},
    {erect_mercator, glslErectMercator},
    {erect_millercylindrical, glslErectMillerCylindrical},
    {erect_lambert, glslErectLambert},
    {erect_transmercator, glslErectTransMercator},
    {erect_sinusoidal, glslErectSinusoidal},
    {erect_lambertazimuthal, glslErectLambertAzimuthal},
    {erect_stereographic, glslErectStereographic},
    {erect_albersequalareaconic, glslErectAlbersEqualAreaConic},
};

}  // namespace

bool writeGlslStep(std::ostream& os, detail::Pano13StepFunction function, void* params) {
  for (const StepGlsl& step : stepWriters) {
    if (step.function == function) {
      step.writer(os, params);
      os << "\n";
      return true;
    }
  }
  os << "    // Unknown function " << reinterpret_cast<const void*>(function) << "\n"
     << "\n";
  return false;
}

bool Transform::writeGlsl(std::ostream& os) const {
  // Texture coordinates put the first pixel's centre at 0.5, so subtracting the half size alone
  // matches mapImageCoordinate(), which starts at 0 and subtracts half size - 0.5. For a width of
  // 4 both give -1.5.
  os << "    vec2 src = gl_TexCoord[0].st;\n"
     << "    src -= vec2(" << inputHalfWidth_ << ", " << inputHalfHeight_ << ");\n"
     << "\n";
  bool allKnown = true;
  const auto* step = static_cast<const detail::Pano13Step*>(pano13Stack());
  // 15 is the length of State::stack. writeGlslStep() stands left of && so that steps after an
  // unknown one are still written.
  for (int i = 0; i < 15 && step[i].func != nullptr; ++i)
    allKnown = writeGlslStep(os, step[i].func, step[i].param) && allKnown;
  // Here 0.5 is taken off, so the result counts pixel centres as whole numbers, as
  // mapImageCoordinate() does.
  os << "    src += vec2(" << (outputHalfWidth_ - 0.5) << ", " << (outputHalfHeight_ - 0.5) << ");\n"
     << "\n";
  return allKnown;
}

}  // namespace PTools
}  // namespace ZerivBase
