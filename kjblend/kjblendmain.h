// The external blender: blends the remapped layers of a stitch job into one panorama file.
// Called through its C entry kjblendmain, or kjblendmainex where the caller asks for more (a
// save's JPEG quality, the layers' removal); the stitch jobs reach both through pointers.
#pragma once

class virProgress;

extern "C" {

// flags: reserved, pass 1. output: the file to write; its extension picks the format (TIFF,
// PNG, BMP, JPEG; case-insensitive), and jpeg != 0 forces JPEG. inputs/count: the layers, in
// image order, with alpha 0 outside their image; a missing layer is skipped. Layers that all
// cover one rectangle (full-size layers) are blended into that rectangle; cropped layers are
// placed by their position tags on the canvas their canvas tags give (else the first layer's
// size), and one that does not fit that canvas fails the blend. Progress goes from startPercent to endPercent through progress (may be null);
// a cancel removes the partial file. memoryMiB: the memory the blend should stay within.
// Returns non-zero only when the output file has been written completely.
int kjblendmain(int flags, const char* output, const char* const* inputs, int count, int jpeg,
                int startPercent, int endPercent, virProgress* progress, int memoryMiB);

// Why the last kjblendmain call on the calling thread wrote nothing: the file and the reason,
// the system's word where there is one ("No space left on device"); "" after a call that
// wrote its file.
const char* kjblendlasterror(void);

using kjblendmain_fn = int (*)(int, const char*, const char* const*, int, int, int, int,
                               virProgress*, int);

// Where the written file lies on the blend's canvas: the whole canvas unless the file was cut
// to what the layers cover.
struct KjblendBox {
  int canvasWidth, canvasHeight;
  int left, top, width, height;
};

// What a caller may ask beyond kjblendmain's arguments; a zeroed record asks for nothing.
struct KjblendOptions {
  // The quality a JPEG output is written at, 1 to 100; 0 (or less) the blender's default, 95,
  // which kjblendmain uses; above 100 counts as 100.
  int jpegQuality;
  // When not null: called once for each layer, with its index in inputs, as soon as the
  // blender has read it and will not open it again (so that the caller can remove it). Called
  // from a thread of the blender's, never for two layers at once, and before kjblendmainex
  // returns; it must not throw.
  void (*layerRead)(void* context, int index);
  void* context;
  // Non-zero: each seam lies where the layers' own pixels are equally near, whatever the photos
  // show there; else it runs where the layers differ least.
  int nearestFeatureSeams;
  // Non-zero: a JPEG, TIFF or PNG holds only the box of the canvas that the layers cover, its
  // edges on the 8-pixel grid of the canvas (so that a JPEG's blocks are those of the whole
  // canvas); a canvas covered all over, or a BMP, is written whole.
  int cropToCover;
  // When not null: receives where the file lies on the canvas, once it is written.
  KjblendBox* written;
  // Non-zero: the low frequencies are cross-faded over the whole overlap everywhere, also where
  // the layers disagree beyond a brightness step (someone who moved, a misaligned roof), which
  // then shows as a faint blurred copy; else what one layer shows alone follows the seam at
  // every scale.
  int crossFadeAllLowFrequencies;
};

// kjblendmain with options (null: none).
int kjblendmainex(int flags, const char* output, const char* const* inputs, int count, int jpeg,
                  int startPercent, int endPercent, virProgress* progress, int memoryMiB,
                  const KjblendOptions* options);

using kjblendmainex_fn = int (*)(int, const char*, const char* const*, int, int, int, int,
                                 virProgress*, int, const KjblendOptions*);
}
