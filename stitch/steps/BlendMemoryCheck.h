// Whether the blend of a stitch run would fit the memory there is, asked before any photo is
// remapped: a panorama too large for it is refused at once, naming what it needs and what there
// is, instead of running out of memory (or being killed) after the remap.
#pragma once

#include "kjblend/BlendMemory.h"
#include "platform/memory_room.h"

#include <string>

namespace ZerivBase {
class Panorama;
}

// Where the layers of a run at width and projection will lie, from the engine's estimate of
// each image's region, and what their blend into output takes (empty: a writer of the covered
// spans only, as for a JPEG).
kjblend::BlendMemory EstimateRemapBlend(const ZerivBase::Panorama& document, int width, int projection,
                                        vigra::Size2D& canvas, const std::string& output = std::string());

// Empty when need fits room; else the message for the user.
std::string BlendMemoryShortfall(const kjblend::BlendMemory& need, const platform::MemoryRoom& room,
                                 vigra::Size2D canvas);
