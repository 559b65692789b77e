// A baseline JPEG of the codec's default settings encoded by several threads at once: stripes
// of rows are encoded apart and joined by restart markers into one file, whose pixels are
// those a single encoder gives. The rows come in from the top and the bytes go out in order,
// so that only the stripes under way are held.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Fills count rows of 3 * width bytes each; false when the source fails, with why set.
using JpegRowSource = std::function<bool(unsigned char* rows, int count, std::string& why)>;
// Writes the bytes whole or throws.
using JpegByteSink = std::function<void(const void* bytes, std::size_t size)>;

// 1 when written; 0 when the encoder failed; -1 when the source did (why set). A sink that
// throws ends the encoding with its exception.
int EncodeStripedJpeg(int width, int height, const JpegRowSource& source, const JpegByteSink& sink, std::string& why,
                      int threads);
