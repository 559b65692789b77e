#include "kjblend/SpanJpegWriter.h"

#include "kjblend/EightBitRows.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <future>
#include <stdexcept>
#include <type_traits>

#include <jpeglib.h>

namespace kjblend {
namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back
// into the call that failed, which throws from there (no C++ frame is skipped by the jump).
struct ErrorJump {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void onFatal(j_common_ptr c) {
  auto* e = reinterpret_cast<ErrorJump*>(c->err);
  (*c->err->format_message)(c, e->message);
  std::longjmp(e->jump, 1);
}

// One baseline compression with the settings of vigra's JPEG encoder, into a stdio stream.
class Compressor {
 public:
  Compressor(std::FILE* out, int width, int height, int quality) {
    c_.err = jpeg_std_error(&error_.mgr);
    error_.mgr.error_exit = onFatal;
    error_.message[0] = '\0';
    try {
      start(out, width, height, quality);
    } catch (...) {
      if (created_) jpeg_destroy_compress(&c_);
      throw;
    }
  }
  ~Compressor() {
    if (created_) jpeg_destroy_compress(&c_);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  void write(JSAMPROW* rows, int count) {
    guarded([&] {
      for (int done = 0; done < count;)
        done += static_cast<int>(jpeg_write_scanlines(&c_, rows + done, static_cast<JDIMENSION>(count - done)));
    });
  }
  void finish() {
    guarded([&] { jpeg_finish_compress(&c_); });
  }

 private:
  void start(std::FILE* out, int width, int height, int quality) {
    guarded([&] {
      jpeg_create_compress(&c_);
      created_ = true;
      jpeg_stdio_dest(&c_, out);
      c_.image_width = static_cast<JDIMENSION>(width);
      c_.image_height = static_cast<JDIMENSION>(height);
      c_.input_components = 3;
      c_.in_color_space = JCS_RGB;
      jpeg_set_defaults(&c_);
      jpeg_set_quality(&c_, quality, TRUE);
      for (int i = 0; i < c_.num_components; ++i) {
        c_.comp_info[i].h_samp_factor = 1;
        c_.comp_info[i].v_samp_factor = 1;
      }
      c_.dct_method = JDCT_FLOAT;
      jpeg_start_compress(&c_, TRUE);
    });
  }

  // f calls libjpeg only and holds nothing that needs destroying.
  template <class F>
  void guarded(F&& f) {
    if (setjmp(error_.jump)) throw std::runtime_error(std::string("the JPEG encoder failed: ") + error_.message);
    f();
  }

  jpeg_compress_struct c_{};
  ErrorJump error_{};
  bool created_ = false;
};

constexpr int kBatchRows = 64;

// The scanlines of up to kBatchRows rows: pointers into the image or the empty row where a row
// can be passed as it is, else into the batch's own storage.
struct Batch {
  std::vector<JSAMPROW> rows;
  std::vector<JSAMPLE> storage;
  int count = 0;
};

static_assert(std::is_same<JSAMPLE, vigra::UInt8>::value, "the rows are passed to the encoder as they are");

template <class T>
void prepare(const EightBitRows<T>& lines, int batch, Batch& out) {
  const int first = batch * kBatchRows;
  out.count = std::min(kBatchRows, lines.height() - first);
  out.rows.resize(std::size_t(out.count));
  const std::size_t rowSamples = std::size_t(lines.width()) * 3;
  if (out.storage.size() < std::size_t(out.count) * rowSamples) out.storage.resize(std::size_t(out.count) * rowSamples);
  for (int k = 0; k < out.count; ++k)  // the encoder only reads the rows
    out.rows[std::size_t(k)] = const_cast<JSAMPLE*>(lines.row(first + k, out.storage.data() + std::size_t(k) * rowSamples));
}

class OutputFile {
 public:
  explicit OutputFile(const std::string& path) : f_(std::fopen(path.c_str(), "wb")) {
    if (!f_) throw std::runtime_error(std::string("the JPEG file cannot be created: ") + std::strerror(errno));
    std::setvbuf(f_, nullptr, _IOFBF, 1 << 20);
  }
  ~OutputFile() {
    if (f_) std::fclose(f_);
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  std::FILE* get() const { return f_; }
  void close() {
    const bool failed = std::fflush(f_) != 0 || std::ferror(f_);
    const int error = errno;
    const bool closeFailed = std::fclose(f_) != 0;
    f_ = nullptr;
    if (failed || closeFailed)
      throw std::runtime_error(std::string("the JPEG file could not be written: ") + std::strerror(failed ? error : errno));
  }

 private:
  std::FILE* f_;
};

}  // namespace

template <class T>
void writeJpegInSpans(const vigra::RGBValue<T>* pixels, int width, int height, const RowSpans& spans,
                      const std::string& path, int quality, std::ptrdiff_t stride, bool emptyBeyond) {
  const EightBitRows<T> lines(pixels, width, height, spans, stride, emptyBeyond);

  OutputFile file(path);
  {
    Compressor encoder(file.get(), width, height, quality);
    // The next batch is prepared while this one is encoded.
    Batch slots[2];
    std::future<void> next;
    struct Drain {  // a failure waits for the batch under way before the slots go
      std::future<void>& f;
      ~Drain() {
        if (f.valid()) f.wait();
      }
    } drain{next};
    const auto prepareAhead = [&](int b) {
      next = std::async(std::launch::async, [&lines, &slots, b] { prepare(lines, b, slots[b % 2]); });
    };
    const int batches = (height + kBatchRows - 1) / kBatchRows;
    if (batches > 0) prepareAhead(0);
    for (int b = 0; b < batches; ++b) {
      next.get();
      if (b + 1 < batches) prepareAhead(b + 1);
      encoder.write(slots[b % 2].rows.data(), slots[b % 2].count);
    }
    encoder.finish();
  }
  file.close();
}

template void writeJpegInSpans<vigra::UInt8>(const vigra::RGBValue<vigra::UInt8>*, int, int, const RowSpans&,
                                              const std::string&, int, std::ptrdiff_t, bool);
template void writeJpegInSpans<vigra::UInt16>(const vigra::RGBValue<vigra::UInt16>*, int, int, const RowSpans&,
                                               const std::string&, int, std::ptrdiff_t, bool);
template void writeJpegInSpans<float>(const vigra::RGBValue<float>*, int, int, const RowSpans&, const std::string&,
                                      int, std::ptrdiff_t, bool);

}  // namespace kjblend
