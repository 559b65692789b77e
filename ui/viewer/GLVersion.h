// The old-driver check on a GL_VERSION string.
#pragma once

#include <string>

// True for drivers below OpenGL 1.2 (the version's leading number text holds "1.0" or "1.1"
// and none of "2.1", "3.1", "4.1").
bool IsGLVersionBelow12(const std::string& version);
