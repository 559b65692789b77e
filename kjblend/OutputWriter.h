// Writing the blended panorama into its file. Every writer takes each row's covered span only:
// the parts of the canvas that no layer wrote are never read, so writing costs no memory for
// them whatever the system maps for a read of a page never written.
#pragma once

#include "kjblend/LayerBlender.h"

#include <string>

namespace kjblend {

// type: the output's codec (outputFileType). TIFF and PNG store the coverage as alpha, opaque
// where covered. jpegQuality: 1 to 100, for a JPEG. Throws what the writer throws.
template <class T>
void writeBlendOutput(const LayerBlender<T>& blender, const std::string& path, const std::string& type, int jpegQuality);

extern template void writeBlendOutput<vigra::UInt8>(const LayerBlender<vigra::UInt8>&, const std::string&,
                                                    const std::string&, int);
extern template void writeBlendOutput<vigra::UInt16>(const LayerBlender<vigra::UInt16>&, const std::string&,
                                                     const std::string&, int);
extern template void writeBlendOutput<float>(const LayerBlender<float>&, const std::string&, const std::string&, int);

}  // namespace kjblend
