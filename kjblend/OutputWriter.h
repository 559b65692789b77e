// Writing the blended panorama into its file. Every writer takes each row's covered span only:
// the parts of the canvas that no layer wrote are never read, so writing costs no memory for
// them whatever the system maps for a read of a page never written.
#pragma once

#include "kjblend/LayerBlender.h"

#include <string>
#include <utility>
#include <vector>

namespace kjblend {

// The part of the canvas a file holds.
class CoverBits;

struct OutputBox {
  int left = 0, top = 0, width = 0, height = 0;
};

// The box of the canvas the spans cover, its edges moved out to the canvas's 8-pixel grid (or to
// its edge); the whole canvas when nothing is covered. With the cover, photos across the
// canvas's side edges give a box that runs round them: its left edge plus its width then lies
// past the canvas's right edge, and the file holds the columns from the left edge on, then
// those from column 0.
OutputBox coveredBox(const std::vector<std::pair<int, int>>& spans, int width, int height,
                     const CoverBits* cover = nullptr);

// type: the output's codec (outputFileType). TIFF and PNG store the coverage as alpha, opaque
// where covered. jpegQuality: 1 to 100, for a JPEG. box: the part of the canvas to write, null for
// the whole (a BMP is always written whole). Throws what the writer throws.
template <class T>
void writeBlendOutput(const LayerBlender<T>& blender, const std::string& path, const std::string& type, int jpegQuality,
                      const OutputBox* box = nullptr);

extern template void writeBlendOutput<vigra::UInt8>(const LayerBlender<vigra::UInt8>&, const std::string&,
                                                    const std::string&, int, const OutputBox*);
extern template void writeBlendOutput<vigra::UInt16>(const LayerBlender<vigra::UInt16>&, const std::string&,
                                                     const std::string&, int, const OutputBox*);
extern template void writeBlendOutput<float>(const LayerBlender<float>&, const std::string&, const std::string&, int,
                                             const OutputBox*);

}  // namespace kjblend
