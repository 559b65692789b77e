#include "photos/PictureRows.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <exception>
#include <vector>

#include <sys/stat.h>

#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "vigra_ext/tiff/TiffErrorScope.h"
#include "vigra_ext/tiff/UnmappedTiff.h"

namespace picture_rows {

std::string CutText(const wxString& path) {
  return "the panorama " + path.utf8_string() + " is cut short: its data ends before its picture does";
}

std::string UnreadableText(const wxString& path) {
  return "the panorama " + path.utf8_string() + " cannot be read as a picture";
}

}  // namespace picture_rows

namespace {

using picture_rows::CutText;
using picture_rows::UnreadableText;

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

bool StartsWith(std::FILE* file, const unsigned char* magic, std::size_t size) {
  std::vector<unsigned char> head(size);
  const bool same = std::fread(head.data(), 1, size, file) == size && std::equal(head.begin(), head.end(), magic);
  std::rewind(file);
  return same;
}

struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  bool cut = false;
  bool stopped = false;  // by the scan progress: no fault of the file
};

// libjpeg reads every scan of a multi-scan file inside jpeg_start_decompress; its monitor is
// the only place to tell how far it is and to stop it.
struct JpegProgress {
  jpeg_progress_mgr manager;
  const PictureRows::ScanProgress* told = nullptr;
  std::FILE* file = nullptr;
  double fileBytes = 0;
  double done = 0;
};

void OnJpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1); }

// The data ends before the picture does, at the file's end or at a marker: libjpeg would fill
// the rest grey. Ends the decode at once, before it takes any more memory.
void OnJpegMessage(j_common_ptr info, int level) {
  if (level < 0 && (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER)) {
    reinterpret_cast<JpegFailure*>(info->err)->cut = true;
    std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1);
  }
}

// The scans differ tenfold in cost: the first touches every block of the picture for a few
// bytes, the last ones decode most of the bytes. Counted by rows of blocks (over libjpeg's guess
// at the number of scans, raised when they outnumber it) or by bytes, the bar stalls in one or
// the other; their mean keeps closer pace. The share told only rises.
void OnJpegProgress(j_common_ptr info) {
  auto* progress = reinterpret_cast<JpegProgress*>(info->progress);
  const jpeg_progress_mgr& m = progress->manager;
  const double rows = m.pass_limit > 0 ? double(m.pass_counter) / double(m.pass_limit) : 0;
  const long at = std::ftell(progress->file);
  const double bytes = at > 0 && progress->fileBytes > 0
                           ? (double(at) - double(reinterpret_cast<j_decompress_ptr>(info)->src->bytes_in_buffer)) /
                                 progress->fileBytes
                           : 0;
  progress->done = std::max(progress->done, std::clamp((rows + bytes) / 2, 0.0, 1.0));
  if ((*progress->told)(progress->done)) return;
  reinterpret_cast<JpegFailure*>(info->err)->stopped = true;
  std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1);
}

// The functions that call libjpeg hold no objects with destructors, which its error jump would
// skip, and leave the words of a failure to their callers: a string built in the frame of a
// setjmp may lose its state to the jump.
class JpegRows : public PictureRows {
 public:
  JpegRows(File file, wxString path) : m_file(std::move(file)), m_path(std::move(path)) {
    m_info.err = jpeg_std_error(&m_failure.manager);
    m_failure.manager.error_exit = OnJpegError;
    m_failure.manager.emit_message = OnJpegMessage;
    m_failure.manager.output_message = [](j_common_ptr) {};
    jpeg_create_decompress(&m_info);
  }
  ~JpegRows() override { jpeg_destroy_decompress(&m_info); }

  // False with why empty for a CMYK file, which libjpeg does not turn into RGB.
  bool Open(std::string& why) {
    switch (ReadHeader()) {
      case Step::failed: return Failed(why);
      case Step::stopped: return false;
      case Step::done: break;
    }
    m_fullWidth = m_width = static_cast<int>(m_info.image_width);
    m_fullHeight = m_height = static_cast<int>(m_info.image_height);
    return true;
  }

  void ReduceTo(int minWidth) override {
    unsigned m = 8;
    for (unsigned k = 1; k < 8; ++k)
      if (m_info.image_width * k / 8 >= static_cast<unsigned>(std::max(minWidth, 1))) {
        m = k;
        break;
      }
    m_info.scale_num = m;
    m_info.scale_denom = 8;
    jpeg_calc_output_dimensions(&m_info);
    m_width = static_cast<int>(m_info.output_width);
    m_height = static_cast<int>(m_info.output_height);
  }

  std::uint64_t DecoderBytes() const override { return m_decoderBytes; }

  bool Read(unsigned char* rows, int count, std::string& why) override {
    if (!Decode(rows, count)) return Failed(why);
    return true;
  }

 private:
  enum class Step { done, stopped, failed };

  Step ReadHeader() {
    if (setjmp(m_failure.jump)) return Step::failed;
    jpeg_stdio_src(&m_info, m_file.get());
    jpeg_read_header(&m_info, TRUE);
    if (m_info.jpeg_color_space == JCS_CMYK || m_info.jpeg_color_space == JCS_YCCK) return Step::stopped;
    m_info.out_color_space = JCS_RGB;
    m_decoderBytes = CoefficientBytes();
    return Step::done;
  }

  bool Decode(unsigned char* rows, int count) {
    if (setjmp(m_failure.jump)) return false;
    if (!m_started) {
      // Only while the scans are read: the rows that follow are told by whoever reads them.
      if (m_scanProgress && jpeg_has_multiple_scans(&m_info)) {
        m_progress.manager.progress_monitor = OnJpegProgress;
        m_progress.told = &m_scanProgress;
        m_progress.file = m_file.get();
        struct stat file;
        m_progress.fileBytes = fstat(fileno(m_file.get()), &file) == 0 ? double(file.st_size) : 0;
        m_info.progress = &m_progress.manager;
      }
      jpeg_start_decompress(&m_info);
      m_started = true;
      if (m_info.progress) {
        m_info.progress = nullptr;
        if (!m_scanProgress(1.0)) {
          m_failure.stopped = true;
          return false;
        }
      }
    }
    const std::size_t stride = std::size_t(m_info.output_width) * 3;
    for (int done = 0; done < count && m_info.output_scanline < m_info.output_height;) {
      JSAMPROW row = rows + stride * std::size_t(done);
      done += static_cast<int>(jpeg_read_scanlines(&m_info, &row, 1));
    }
    if (m_info.output_scanline == m_info.output_height && !m_finished) {
      jpeg_finish_decompress(&m_info);
      m_finished = true;
    }
    return true;
  }

  // A file of several scans (progressive, or its components one by one) is held whole as
  // coefficients, 2 bytes each, until its last scan. Taken once the header is read: libjpeg
  // refuses the question once the decode has finished, and its error jump would then land in a
  // frame that has returned.
  std::uint64_t CoefficientBytes() {
    if (!jpeg_has_multiple_scans(&m_info)) return 0;
    std::uint64_t bytes = 0;
    for (int c = 0; c < m_info.num_components; ++c) {
      const jpeg_component_info& comp = m_info.comp_info[c];
      bytes += std::uint64_t(comp.width_in_blocks + comp.h_samp_factor) *
               std::uint64_t(comp.height_in_blocks + comp.v_samp_factor) * DCTSIZE2 * sizeof(JCOEF);
    }
    return bytes;
  }

  bool Failed(std::string& why) {
    if (m_failure.stopped)
      why.clear();
    else
      why = m_failure.cut ? CutText(m_path) : UnreadableText(m_path);
    return false;
  }

  File m_file;
  wxString m_path;
  jpeg_decompress_struct m_info;
  JpegFailure m_failure;
  JpegProgress m_progress{};
  bool m_started = false;
  bool m_finished = false;
  std::uint64_t m_decoderBytes = 0;
};

void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

// As the toolkit reads a PNG: palettes and low bit depths expanded, 16 bits cut to 8, grey made
// RGB, and the alpha left out (it is not premultiplied).
class PngRows : public PictureRows {
 public:
  PngRows(File file, wxString path) : m_file(std::move(file)), m_path(std::move(path)) {}
  ~PngRows() override {
    if (m_png) png_destroy_read_struct(&m_png, m_info ? &m_info : nullptr, nullptr);
  }

  // False with why empty for an interlaced file, which only comes whole.
  bool Open(std::string& why) {
    m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (!m_png || !(m_info = png_create_info_struct(m_png))) return Failed(why);
    switch (ReadHeader()) {
      case Step::failed: return Failed(why);
      case Step::stopped: return false;
      case Step::done: break;
    }
    m_fullWidth = m_width = static_cast<int>(png_get_image_width(m_png, m_info));
    m_fullHeight = m_height = static_cast<int>(png_get_image_height(m_png, m_info));
    if (png_get_rowbytes(m_png, m_info) != std::size_t(m_width) * 3) return Failed(why);
    return true;
  }

  std::uint64_t DecoderBytes() const override { return 0; }

  bool Read(unsigned char* rows, int count, std::string& why) override {
    if (!Decode(rows, count)) return Failed(why);
    return true;
  }

 private:
  // As for JPEG: the frames of setjmp build no strings.
  enum class Step { done, stopped, failed };

  Step ReadHeader() {
    if (setjmp(png_jmpbuf(m_png))) return Step::failed;
    png_init_io(m_png, m_file.get());
    png_read_info(m_png, m_info);
    if (png_get_interlace_type(m_png, m_info) != PNG_INTERLACE_NONE) return Step::stopped;
    png_set_expand(m_png);
    png_set_strip_16(m_png);
    png_set_strip_alpha(m_png);
    png_set_gray_to_rgb(m_png);
    png_read_update_info(m_png, m_info);
    return Step::done;
  }

  bool Decode(unsigned char* rows, int count) {
    if (setjmp(png_jmpbuf(m_png))) return false;
    for (int i = 0; i < count; ++i) png_read_row(m_png, rows + std::size_t(i) * m_width * 3, nullptr);
    return true;
  }

  bool Failed(std::string& why) {
    why = std::feof(m_file.get()) ? CutText(m_path) : UnreadableText(m_path);
    return false;
  }

  File m_file;
  wxString m_path;
  png_structp m_png = nullptr;
  png_infop m_info = nullptr;
};

// Through libtiff's RGBA reader, as the toolkit reads a TIFF (so an unassociated alpha is
// multiplied in as there), a strip or a row of tiles at a time: a smaller band would decode
// its strip again for every band.
class TiffRows : public PictureRows {
 public:
  explicit TiffRows(wxString path)
      : m_path(std::move(path)), m_errors(m_path.utf8_string()), m_tiff(std::string(m_path.fn_str())) {}
  ~TiffRows() override {
    if (m_begun) TIFFRGBAImageEnd(&m_image);
  }

  bool Open(std::string& why) {
    char message[1024] = {};
    TIFF* tiff = m_tiff.get();
    if (!TIFFRGBAImageOK(tiff, message) || !TIFFRGBAImageBegin(&m_image, tiff, 0, message) ||
        m_errors.failed())
      return Failed(why);
    m_begun = true;
    // The pixels as stored, as the image objects read them: they turn them by the tag.
    m_image.req_orientation = m_image.orientation;
    m_fullWidth = m_width = static_cast<int>(m_image.width);
    m_fullHeight = m_height = static_cast<int>(m_image.height);
    std::uint32_t band = 0;
    if (TIFFIsTiled(tiff))
      TIFFGetField(tiff, TIFFTAG_TILELENGTH, &band);
    else
      TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &band);
    m_band = static_cast<int>(std::clamp<std::uint32_t>(band, 1, m_image.height));
    return true;
  }

  std::uint64_t DecoderBytes() const override {
    // The band, and libtiff's copy of one strip or row of tiles as it decodes.
    return std::uint64_t(m_band) * std::uint64_t(m_width) * (4 + 4);
  }

  bool Read(unsigned char* rows, int count, std::string& why) override {
    for (int i = 0; i < count; ++i, rows += std::size_t(m_width) * 3) {
      if (m_next == m_bandEnd && !NextBand(why)) return false;
      const std::uint32_t* px = m_raster.data() + std::size_t(m_next - m_bandStart) * m_width;
      for (int x = 0; x < m_width; ++x) {
        rows[3 * x] = static_cast<unsigned char>(TIFFGetR(px[x]));
        rows[3 * x + 1] = static_cast<unsigned char>(TIFFGetG(px[x]));
        rows[3 * x + 2] = static_cast<unsigned char>(TIFFGetB(px[x]));
      }
      ++m_next;
    }
    return true;
  }

 private:
  bool NextBand(std::string& why) {
    const int rows = std::min(m_band, m_height - m_next);
    if (rows <= 0) return Failed(why);
    m_raster.resize(std::size_t(rows) * m_width);
    m_image.row_offset = m_next;
    m_image.col_offset = 0;
    if (!TIFFRGBAImageGet(&m_image, m_raster.data(), m_image.width, std::uint32_t(rows)) || m_errors.failed())
      return Failed(why);
    m_bandStart = m_next;
    m_bandEnd = m_next + rows;
    return true;
  }

  bool Failed(std::string& why) {
    why = UnreadableText(m_path);
    if (m_errors.failed()) why += ": " + m_errors.message();
    return false;
  }

  wxString m_path;
  vigra_ext::TiffErrorScope m_errors;
  vigra_ext::UnmappedTiff m_tiff;
  TIFFRGBAImage m_image{};
  bool m_begun = false;
  int m_band = 1;
  int m_next = 0, m_bandStart = 0, m_bandEnd = 0;
  std::vector<std::uint32_t> m_raster;
};

}  // namespace

std::unique_ptr<PictureRows> OpenPictureRows(const wxString& path, std::string& why) {
  why.clear();
  const std::string name = path.utf8_string();
  File file(std::fopen(path.fn_str(), "rb"), &std::fclose);
  if (!file) {
    why = "the panorama " + name + " cannot be opened";
    return nullptr;
  }
  static const unsigned char kJpeg[] = {0xFF, 0xD8, 0xFF};
  static const unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  static const unsigned char kTiffLittle[] = {'I', 'I', 42, 0};
  static const unsigned char kTiffBig[] = {'M', 'M', 0, 42};
  if (StartsWith(file.get(), kJpeg, sizeof kJpeg)) {
    auto rows = std::make_unique<JpegRows>(std::move(file), path);
    if (!rows->Open(why)) return nullptr;
    return rows;
  }
  if (StartsWith(file.get(), kPng, sizeof kPng)) {
    auto rows = std::make_unique<PngRows>(std::move(file), path);
    if (!rows->Open(why)) return nullptr;
    return rows;
  }
  if (StartsWith(file.get(), kTiffLittle, sizeof kTiffLittle) || StartsWith(file.get(), kTiffBig, sizeof kTiffBig)) {
    file.reset();
    try {
      auto rows = std::make_unique<TiffRows>(path);
      if (!rows->Open(why)) return nullptr;
      return rows;
    } catch (const std::exception& e) {
      why = UnreadableText(path) + ": " + e.what();
      return nullptr;
    }
  }
  return nullptr;
}
