// The viewer's model-view rotation, kept in plain code so that it needs no current GL context.
#pragma once

#include <array>

using Matrix4f = std::array<float, 16>;  // column-major, as glMultMatrixf takes it

// Rx(pitch) * Ry(yaw), each rotation in glRotated's sense (degrees, counter-clockwise about
// the axis). The draw adds Ry(180) after it, so yaw 0 and pitch 0 look along world +z.
Matrix4f BuildViewMatrix(double yaw, double pitch);
