#include "kjblend/SpanJpegWriter.h"

#include "kjblend/RowBands.h"

#include <vigra/imageinfo.hxx>
#include <vigra/impexbase.hxx>
#include <vigra/numerictraits.hxx>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <future>
#include <optional>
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

// The mapping of vigra's export from the image's samples to the file's 8 bits: none for 8-bit
// images; else from the image's value range (over all bands) to 0..255, unless that range is
// already 0..255.
template <class T>
class ToSample {
 public:
  explicit ToSample(std::optional<vigra::detail::range_t> range) {
    const vigra::detail::range_t bytes(0.0, 255.0);
    if (range && *range != bytes) rescale_.emplace(*range, bytes);
  }
  JSAMPLE operator()(T v) const {
    using Cast = vigra::detail::RequiresExplicitCast<vigra::UInt8>;
    return rescale_ ? Cast::cast((*rescale_)(v)) : Cast::cast(vigra::detail::identity()(v));
  }

 private:
  std::optional<vigra::detail::linear_transform> rescale_;
};

using Spans = std::vector<std::pair<int, int>>;

std::pair<int, int> clampedSpan(const std::pair<int, int>& s, int width) {
  const int x0 = std::clamp(s.first, 0, width);
  return {x0, std::clamp(s.second, x0, width)};
}

// The value range vigra's export finds for the image: the least and greatest sample of every
// band, with the empty value 0 wherever a row is not covered all across.
template <class T>
vigra::detail::range_t valueRange(const vigra::RGBValue<T>* pixels, int width, int height, const Spans& spans) {
  struct Extrema {
    bool any = false;
    T lo{}, hi{};
    void add(T v) {
      if (!any) lo = hi = v, any = true;
      else if (v < lo) lo = v;
      else if (hi < v) hi = v;
    }
  };
  std::vector<Extrema> bands(static_cast<std::size_t>(std::max(1, blendThreadCount())));
  forRowBands(height, static_cast<std::size_t>(width), [&](int band, int begin, int end) {
    Extrema& e = bands[static_cast<std::size_t>(band)];
    for (int y = begin; y < end; ++y) {
      const auto [x0, x1] = clampedSpan(spans[static_cast<std::size_t>(y)], width);
      if (x1 - x0 < width) e.add(T(0));
      const vigra::RGBValue<T>* row = pixels + std::ptrdiff_t(y) * width;
      for (int x = x0; x < x1; ++x)
        for (int b = 0; b < 3; ++b) e.add(row[x][b]);
    }
  });
  Extrema all;
  for (const Extrema& e : bands)
    if (e.any) all.add(e.lo), all.add(e.hi);
  const double lo = static_cast<double>(all.lo), hi = static_cast<double>(all.hi);
  return lo < hi ? vigra::detail::range_t(lo, hi) : vigra::detail::range_t(lo, lo + 1.0);
}

constexpr int kBatchRows = 64;

// The scanlines of up to kBatchRows rows: pointers into the image where a row can be passed as
// it is, else into the batch's own storage; the empty row for a row nothing covers.
struct Batch {
  std::vector<JSAMPROW> rows;
  std::vector<JSAMPLE> storage;
  int count = 0;
};

template <class T>
class Scanlines {
 public:
  Scanlines(const vigra::RGBValue<T>* pixels, int width, int height, const Spans& spans, ToSample<T> toSample)
      : pixels_(pixels), width_(width), height_(height), spans_(spans), toSample_(toSample),
        emptySample_(toSample(T(0))), empty_(std::size_t(width) * 3, emptySample_) {}

  int batches() const { return (height_ + kBatchRows - 1) / kBatchRows; }

  void prepare(int batch, Batch& out) const {
    const int first = batch * kBatchRows;
    out.count = std::min(kBatchRows, height_ - first);
    out.rows.resize(std::size_t(out.count));
    const std::size_t rowSamples = std::size_t(width_) * 3;
    if (out.storage.size() < std::size_t(out.count) * rowSamples) out.storage.resize(std::size_t(out.count) * rowSamples);
    for (int k = 0; k < out.count; ++k) {
      const int y = first + k;
      const auto [x0, x1] = clampedSpan(spans_[std::size_t(y)], width_);
      const vigra::RGBValue<T>* row = pixels_ + std::ptrdiff_t(y) * width_;
      if (x0 == x1) {
        out.rows[std::size_t(k)] = const_cast<JSAMPLE*>(empty_.data());  // the encoder only reads it
        continue;
      }
      if constexpr (std::is_same<T, JSAMPLE>::value) {
        if (x0 == 0 && x1 == width_) {
          out.rows[std::size_t(k)] = const_cast<JSAMPLE*>(reinterpret_cast<const JSAMPLE*>(row));
          continue;
        }
      }
      JSAMPLE* line = out.storage.data() + std::size_t(k) * rowSamples;
      std::fill(line, line + std::size_t(x0) * 3, emptySample_);
      for (int x = x0; x < x1; ++x)
        for (int b = 0; b < 3; ++b) line[std::size_t(x) * 3 + std::size_t(b)] = toSample_(row[x][b]);
      std::fill(line + std::size_t(x1) * 3, line + rowSamples, emptySample_);
      out.rows[std::size_t(k)] = line;
    }
  }

 private:
  const vigra::RGBValue<T>* pixels_;
  int width_, height_;
  const Spans& spans_;
  ToSample<T> toSample_;
  JSAMPLE emptySample_;
  std::vector<JSAMPLE> empty_;
};

static_assert(sizeof(vigra::RGBValue<JSAMPLE>) == 3, "8-bit RGB rows are passed to the encoder as they are");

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
void writeJpegInSpans(const vigra::RGBValue<T>* pixels, int width, int height, const Spans& spans,
                      const std::string& path, int quality) {
  if (spans.size() != std::size_t(std::max(0, height)))
    throw std::invalid_argument("the row spans do not match the image's height");
  std::optional<vigra::detail::range_t> range;
  if constexpr (!std::is_same<T, vigra::UInt8>::value) range = valueRange(pixels, width, height, spans);
  const Scanlines<T> lines(pixels, width, height, spans, ToSample<T>(range));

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
      next = std::async(std::launch::async, [&lines, &slots, b] { lines.prepare(b, slots[b % 2]); });
    };
    const int batches = lines.batches();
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

template void writeJpegInSpans<vigra::UInt8>(const vigra::RGBValue<vigra::UInt8>*, int, int, const Spans&,
                                              const std::string&, int);
template void writeJpegInSpans<vigra::UInt16>(const vigra::RGBValue<vigra::UInt16>*, int, int, const Spans&,
                                               const std::string&, int);
template void writeJpegInSpans<float>(const vigra::RGBValue<float>*, int, int, const Spans&, const std::string&,
                                      int);

}  // namespace kjblend
