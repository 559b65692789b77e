#include "photos/ReducedPicture.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

#include <wx/log.h>

#include "photos/PanoShape.h"

namespace {

struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void OnJpegError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1);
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

// Decodes at a reduced scale; the full size comes back too. Kept free of objects with
// destructors, which the error jump would skip.
bool ReadScaledJpeg(std::FILE* file, int minWidth, wxImage& picture, int& fullWidth,
                    int& fullHeight) {
  jpeg_decompress_struct info;
  JpegFailure failure;
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = OnJpegError;
  failure.manager.output_message = [](j_common_ptr) {};
  if (setjmp(failure.jump)) {
    jpeg_destroy_decompress(&info);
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
  jpeg_start_decompress(&info);
  if (!picture.Create(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                      false)) {
    jpeg_destroy_decompress(&info);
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

wxImage ReadReducedPicture(const wxString& path, int minWidth) {
  wxImage picture;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
      std::fopen(path.utf8_string().c_str(), "rb"), &std::fclose);
  if (!file) return picture;
  int fullWidth = 0, fullHeight = 0;
  if (LooksLikeJpeg(file.get()) &&
      ReadScaledJpeg(file.get(), minWidth, picture, fullWidth, fullHeight)) {
    KeepShape(picture, fullWidth, fullHeight);
    return picture;
  }
  // Other formats have no cheaper road: the whole picture, then a smaller copy of it.
  picture = wxImage();
  wxLogNull quiet;
  if (!picture.LoadFile(path, wxBITMAP_TYPE_ANY)) return wxImage();
  fullWidth = picture.GetWidth();
  fullHeight = picture.GetHeight();
  if (fullWidth > 2 * minWidth) {
    const int height = static_cast<int>(static_cast<long long>(fullHeight) * minWidth / fullWidth);
    picture.Rescale(minWidth, std::max(1, height), wxIMAGE_QUALITY_BILINEAR);
    KeepShape(picture, fullWidth, fullHeight);
  }
  return picture;
}
