#include "photos/ReducedPicture.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include <jpeglib.h>
#include <jerror.h>

#include <wx/log.h>

#include "photos/ClaimedSize.h"
#include "photos/PanoShape.h"

namespace {

struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  bool cut = false;
};

void OnJpegError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1);
}

// The data ends before the picture does, at the file's end or at a marker: libjpeg would fill
// the rest grey. Ends the decode at once, before it takes any more memory.
void OnJpegMessage(j_common_ptr info, int level) {
  if (level < 0 && (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER)) {
    reinterpret_cast<JpegFailure*>(info->err)->cut = true;
    std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1);
  }
}

bool LooksLikeJpeg(std::FILE* file) {
  unsigned char magic[3] = {};
  const bool jpeg = std::fread(magic, 1, 3, file) == 3 && magic[0] == 0xFF && magic[1] == 0xD8 &&
                    magic[2] == 0xFF;
  std::rewind(file);
  return jpeg;
}

// The smallest scale M/8 at which the picture is still minWidth wide.
unsigned ScaleNumerator(unsigned width, int minWidth) {
  for (unsigned m = 1; m < 8; ++m)
    if (width * m / 8 >= static_cast<unsigned>(minWidth)) return m;
  return 8;
}

// The preview's picture and the copy that keeps its shape, 3 bytes a pixel each.
std::uint64_t PictureBytes(std::uint64_t width, std::uint64_t height) { return 2 * 3 * width * height; }

// Empty when bytes fit the memory there is; else why the picture of that claimed size is not read.
std::string ShortfallText(const wxString& path, std::uint64_t width, std::uint64_t height, std::uint64_t bytes) {
  return claimedSizeShortfall("the panorama", path, PictureSize{width, height}, bytes, "reading it for the preview");
}

std::string CutText(const wxString& path) {
  return "the panorama " + path.utf8_string() + " is cut short: its data ends before its picture does";
}

std::string UnreadableText(const wxString& path) {
  return "the panorama " + path.utf8_string() + " cannot be read as a picture";
}

// What libjpeg keeps beside the rows it hands out: a file of several scans (progressive, or
// its components one by one) is held whole as coefficients, 2 bytes each, until its last scan.
std::uint64_t JpegDecoderBytes(jpeg_decompress_struct& info) {
  if (!jpeg_has_multiple_scans(&info)) return 0;
  std::uint64_t bytes = 0;
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& comp = info.comp_info[c];
    bytes += std::uint64_t(comp.width_in_blocks + comp.h_samp_factor) *
             std::uint64_t(comp.height_in_blocks + comp.v_samp_factor) * DCTSIZE2 * sizeof(JCOEF);
  }
  return bytes;
}

// Decodes at a reduced scale; the full size comes back too. Kept free of objects with
// destructors, which the error jump would skip.
bool ReadScaledJpeg(std::FILE* file, const wxString& path, int minWidth, wxImage& picture, int& fullWidth,
                    int& fullHeight, std::string& why) {
  jpeg_decompress_struct info;
  JpegFailure failure;
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = OnJpegError;
  failure.manager.emit_message = OnJpegMessage;
  failure.manager.output_message = [](j_common_ptr) {};
  if (setjmp(failure.jump)) {
    jpeg_destroy_decompress(&info);
    if (why.empty()) why = failure.cut ? CutText(path) : UnreadableText(path);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  fullWidth = static_cast<int>(info.image_width);
  fullHeight = static_cast<int>(info.image_height);
  info.out_color_space = JCS_RGB;
  info.scale_num = ScaleNumerator(info.image_width, minWidth);
  info.scale_denom = 8;
  info.dct_method = JDCT_IFAST;
  jpeg_calc_output_dimensions(&info);
  const std::uint64_t need = PictureBytes(info.output_width, info.output_height) + JpegDecoderBytes(info);
  why = ShortfallText(path, info.image_width, info.image_height, need);
  if (!why.empty()) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_start_decompress(&info);
  if (!picture.Create(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                      false)) {
    jpeg_destroy_decompress(&info);
    why = UnreadableText(path);
    return false;
  }
  unsigned char* data = picture.GetData();
  const size_t stride = static_cast<size_t>(info.output_width) * 3;
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = data + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// Rounding in the reduced decode may cost a sphere or a strip its exact ratio.
void KeepShape(wxImage& picture, int fullWidth, int fullHeight) {
  const int shape = panoShapeOf(fullWidth, fullHeight);
  const int w = picture.GetWidth(), h = picture.GetHeight();
  if (shape == PanoShapeNone || panoShapeOf(w, h) == shape) return;
  if (shape == PanoShapeSpherical)
    picture.Rescale(2 * h, h, wxIMAGE_QUALITY_BILINEAR);
  else if (fullWidth > fullHeight)
    picture.Rescale(6 * h, h, wxIMAGE_QUALITY_BILINEAR);
  else
    picture.Rescale(w, 6 * w, wxIMAGE_QUALITY_BILINEAR);
}

}  // namespace

wxImage ReadReducedPicture(const wxString& path, int minWidth, std::string* why) {
  std::string reason;
  wxImage picture;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
      std::fopen(path.utf8_string().c_str(), "rb"), &std::fclose);
  if (!file) {
    if (why) *why = "the panorama " + path.utf8_string() + " cannot be opened";
    return picture;
  }
  int fullWidth = 0, fullHeight = 0;
  if (LooksLikeJpeg(file.get())) {
    if (!ReadScaledJpeg(file.get(), path, minWidth, picture, fullWidth, fullHeight, reason)) {
      if (why) *why = reason;
      return wxImage();
    }
    KeepShape(picture, fullWidth, fullHeight);
    return picture;
  }
  // Other formats have no cheaper road: the whole picture, then a smaller copy of it.
  if (const std::optional<PictureSize> size = claimedPictureSize(path)) {
    reason = ShortfallText(path, size->width, size->height, toolkitDecodeBytes(*size));
    if (!reason.empty()) {
      if (why) *why = reason;
      return wxImage();
    }
  }
  wxLogNull quiet;
  if (!picture.LoadFile(path, wxBITMAP_TYPE_ANY)) {
    if (why) *why = UnreadableText(path);
    return wxImage();
  }
  fullWidth = picture.GetWidth();
  fullHeight = picture.GetHeight();
  if (fullWidth > 2 * minWidth) {
    const int height = static_cast<int>(static_cast<long long>(fullHeight) * minWidth / fullWidth);
    picture.Rescale(minWidth, std::max(1, height), wxIMAGE_QUALITY_BILINEAR);
    KeepShape(picture, fullWidth, fullHeight);
  }
  return picture;
}
