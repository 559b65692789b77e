// The quality a JPEG file was written at, told from its quantisation tables: the tables
// libjpeg makes for a quality are those the file carries.
#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace jpeg_test {

using Table = std::vector<unsigned>;

// The luminance table libjpeg uses at quality q (baseline, as the encoders here write it).
inline Table tableForQuality(int q) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  c.in_color_space = JCS_RGB;
  c.input_components = 3;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, q, TRUE);
  Table t(c.quant_tbl_ptrs[0]->quantval, c.quant_tbl_ptrs[0]->quantval + DCTSIZE2);
  jpeg_destroy_compress(&c);
  return t;
}

// The file's first table; empty when the file is not a JPEG file.
inline Table tableOfFile(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return {};
  unsigned char magic[2] = {0, 0};
  const bool jpeg = std::fread(magic, 1, 2, f) == 2 && magic[0] == 0xFF && magic[1] == 0xD8;
  std::rewind(f);
  Table t;
  if (jpeg) {
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    if (d.quant_tbl_ptrs[0]) t.assign(d.quant_tbl_ptrs[0]->quantval, d.quant_tbl_ptrs[0]->quantval + DCTSIZE2);
    jpeg_destroy_decompress(&d);
  }
  std::fclose(f);
  return t;
}

// The quality from 1 to 100 whose table the file carries, or 0.
inline int qualityOfFile(const char* path) {
  const Table t = tableOfFile(path);
  for (int q = 100; q >= 1 && !t.empty(); --q)
    if (tableForQuality(q) == t) return q;
  return 0;
}

}  // namespace jpeg_test
