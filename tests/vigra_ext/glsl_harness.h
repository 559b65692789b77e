// A fragment program around the graphics-card road's three texts, as an executor would build
// it: the samplers, `p`, the discard markers, the arc-tangent helpers and the weight function's
// head. Shared by the compile checks and the value checks in a GL context.
#pragma once

#include <string>

namespace glsl_test {

enum class Version { Glsl130, Glsl150Compatibility };

inline std::string header(Version version) {
  if (version == Version::Glsl130)
    return "#version 130\n#extension GL_ARB_texture_rectangle : enable\n";
  return "#version 150 compatibility\n";
}

inline const char* prelude() {
  return "uniform sampler2DRect SrcTexture;\n"
         "uniform sampler2DRect CoordTexture;\n"
         "uniform sampler2DRect InvLutTexture;\n"
         "uniform sampler2DRect DestLutTexture;\n"
         "float discardA = 1.0;\n"
         "float discardB = 0.0;\n"
         "float atan_safe(float y) { return atan(y); }\n"
         "float atan2_safe(float y, float x) { return (x == 0.0 && y == 0.0) ? 0.0 : atan(y, x); }\n"
         "float atan2_xge0(float y, float x) { return (x == 0.0 && y == 0.0) ? 0.0 : atan(y, x); }\n";
}

inline std::string weightFunction(const std::string& kernelText) {
  return "float weight(float i, float f) {\n" + kernelText + "}\n";
}

// The whole program: transform, one source sample, the weight of a tap, photometric correction.
inline std::string fullProgram(Version version, const std::string& transformText, const std::string& kernelText,
                               const std::string& photometricText) {
  return header(version) + prelude() + weightFunction(kernelText) +
         "void main() {\n" + transformText +
         "    vec4 p = texture2DRect(SrcTexture, src) * weight(1.0, fract(src.s));\n" + photometricText +
         "    gl_FragColor = vec4(p.rgb * discardA, p.a + discardB);\n"
         "}\n";
}

// Writes the source position and the discard markers, for reading back.
inline std::string transformProgram(const std::string& transformText) {
  return header(Version::Glsl130) + prelude() + "void main() {\n" + transformText +
         "    gl_FragColor = vec4(src, discardA, discardB);\n"
         "}\n";
}

// Writes weight(tap, f) with the tap from the fragment's column and f from a uniform.
inline std::string kernelProgram(const std::string& kernelText) {
  return header(Version::Glsl130) + prelude() + "uniform float sampleF;\n" + weightFunction(kernelText) +
         "void main() {\n"
         "    float tap = floor(gl_TexCoord[0].s);\n"
         "    gl_FragColor = vec4(weight(tap, sampleF), 0.0, 0.0, 1.0);\n"
         "}\n";
}

}  // namespace glsl_test
