// The one way the engine opens an image file to read its pixels: TIFF files through
// UnmappedTiffDecoder (never mapped, so a file cut short while it is read is an error, not a
// SIGBUS), every other format through vigra's codecs.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <vigra/codec.hxx>

namespace vigra_ext {

// The decoder of the file, its header read; throws (naming the file) when it cannot be opened.
std::unique_ptr<vigra::Decoder> openSourceDecoder(const std::string& fileName);

// For formats none of vigra's codecs knows (TGA, say): a decoder from a library above the
// engine, asked only when no codec takes the file; it throws (naming the file) when it cannot
// read it either. An empty function removes it.
using FallbackDecoder = std::function<std::unique_ptr<vigra::Decoder>(const std::string& fileName)>;
void setFallbackDecoder(FallbackDecoder decoder);

// For tests: called with the file's name each time openSourceDecoder has read a header, before
// any pixel is read. An empty function removes the hook.
void setSourceOpenedHook(std::function<void(const std::string& fileName)> hook);

}  // namespace vigra_ext
