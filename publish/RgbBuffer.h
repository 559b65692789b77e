// RGB 8-bit buffers for the conversions, allocated with malloc so that a toolkit image can take
// them over (wxImage(w, h, data) frees them with free).
#pragma once

#include <cstddef>

// The buffer size of a w x h RGB image; false when a side is not positive or the size does not
// fit in size_t (or in the toolkit image's int-sized pixel count).
bool rgbBufferBytes(long long width, long long height, std::size_t& bytes);

// A new buffer of w x h RGB pixels, or null when the size does not fit or memory is short.
unsigned char* mallocRgbBuffer(long long width, long long height);
