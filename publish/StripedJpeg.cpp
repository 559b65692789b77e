#include "publish/StripedJpeg.h"

#include <algorithm>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <system_error>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <jpeglib.h>

namespace {

// The default settings sample chroma 2 x 2: an MCU row is 16 pixel rows. Eight MCU rows a
// stripe keep the restart markers' numbers (which count modulo 8) running on across stripes.
constexpr int kMcuRows = 16;
constexpr int kStripeRows = 8 * kMcuRows;
// The restart interval counts MCUs in 16 bits; a wider picture cannot restart every row.
constexpr int kMaxMcusPerRow = 65535;

struct Failure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void OnError(j_common_ptr info) { std::longjmp(reinterpret_cast<Failure*>(info->err)->jump, 1); }

// One stripe as a JPEG of its own, restarting at every MCU row. Holds no objects with
// destructors, which the error jump would skip; false when the encoder failed.
bool EncodeStripe(const unsigned char* rows, int width, int height, bool restart, unsigned char** out,
                  unsigned long* size) {
  jpeg_compress_struct info;
  Failure failure;
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = OnError;
  if (setjmp(failure.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, out, size);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);  // quality 75, as the toolkit saves by default
  if (restart) info.restart_in_rows = 1;
  jpeg_start_compress(&info, TRUE);
  const std::size_t stride = std::size_t(width) * 3;
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(rows) + stride * info.next_scanline;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

struct Encoded {
  std::unique_ptr<unsigned char, decltype(&std::free)> bytes{nullptr, &std::free};
  unsigned long size = 0;
  bool ok = false;
  std::vector<unsigned char> rows;  // the stripe's rows, for the next stripe to be read into
};

// Where the entropy-coded data of a file from EncodeStripe begins (after its scan header),
// and the offset of its frame's height; 0 when the markers are not as expected.
std::size_t ScanStart(const unsigned char* p, std::size_t size, std::size_t* heightAt) {
  std::size_t at = 2;  // after SOI
  while (at + 4 <= size && p[at] == 0xFF) {
    const int marker = p[at + 1];
    const std::size_t length = std::size_t(p[at + 2]) << 8 | p[at + 3];
    if (marker == 0xC0) *heightAt = at + 5;
    at += 2 + length;
    if (marker == 0xDA) return at <= size ? at : 0;
  }
  return 0;
}

class StripeTeam {
 public:
  StripeTeam(int width, int threads) : m_width(width) {
    for (int i = 0; i < threads; ++i) {
      try {
        m_threads.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        if (m_threads.empty()) throw;
        break;
      }
    }
  }
  ~StripeTeam() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads) t.join();
  }
  int size() const { return int(m_threads.size()); }

  void Submit(int index, std::vector<unsigned char> rows, int height) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_jobs.push_back({index, std::move(rows), height});
    }
    m_wake.notify_one();
  }
  // The stripe once encoded; waits for it when asked to.
  bool Take(int index, bool wait, Encoded& out) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (wait) m_done.wait(lock, [&] { return m_results.count(index) != 0; });
    auto found = m_results.find(index);
    if (found == m_results.end()) return false;
    out = std::move(found->second);
    m_results.erase(found);
    return true;
  }

 private:
  struct Job {
    int index;
    std::vector<unsigned char> rows;
    int height;
  };
  void Work() {
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [&] { return m_stop || !m_jobs.empty(); });
        if (m_stop) return;
        job = std::move(m_jobs.front());
        m_jobs.pop_front();
      }
      Encoded result;
      unsigned char* bytes = nullptr;
      result.ok = EncodeStripe(job.rows.data(), m_width, job.height, true, &bytes, &result.size);
      result.bytes.reset(bytes);
      result.rows = std::move(job.rows);
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_results[job.index] = std::move(result);
      }
      m_done.notify_all();
    }
  }

  const int m_width;
  std::vector<std::thread> m_threads;
  std::mutex m_mutex;
  std::condition_variable m_wake, m_done;
  std::deque<Job> m_jobs;
  std::map<int, Encoded> m_results;
  bool m_stop = false;
};

}  // namespace

int EncodeStripedJpeg(int width, int height, const JpegRowSource& source, const JpegByteSink& sink, std::string& why,
                      int threads) {
  if (width < 1 || height < 1 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION) return 0;
  const std::size_t stride = std::size_t(width) * 3;
  const int stripes = (height + kStripeRows - 1) / kStripeRows;
  if ((width + kMcuRows - 1) / kMcuRows > kMaxMcusPerRow || stripes <= 1) {
    // One encoder for all: no restarts needed.
    std::vector<unsigned char> rows(stride * std::size_t(height));
    if (!source(rows.data(), height, why)) return -1;
    Encoded whole;
    unsigned char* bytes = nullptr;
    whole.ok = EncodeStripe(rows.data(), width, height, false, &bytes, &whole.size);
    whole.bytes.reset(bytes);
    if (!whole.ok) return 0;
    sink(whole.bytes.get(), whole.size);
    return 1;
  }
  StripeTeam team(width, std::max(1, threads));
  // Enough stripes under way to keep every encoder busy while the next one is read; their
  // buffers go round, as fresh ones would cost a page fault for every page.
  const int window = team.size() + 2;
  std::vector<std::vector<unsigned char>> spare;
  int read = 0, written = 0;
  const auto write = [&](Encoded& stripe) {
    std::size_t heightAt = 0;
    const unsigned char* p = stripe.bytes.get();
    const std::size_t start = ScanStart(p, stripe.size, &heightAt);
    if (!stripe.ok || start == 0 || heightAt == 0 || stripe.size < start + 2) return false;
    if (written == 0) {
      std::vector<unsigned char> header(p, p + start);
      header[heightAt] = static_cast<unsigned char>(height >> 8);
      header[heightAt + 1] = static_cast<unsigned char>(height & 0xFF);
      sink(header.data(), header.size());
    } else {
      static const unsigned char kRestart7[] = {0xFF, 0xD7};  // ends the stripe before's last interval
      sink(kRestart7, sizeof kRestart7);
    }
    // Without the stripe's end of image, which only the last one keeps.
    const std::size_t end = written == stripes - 1 ? stripe.size : stripe.size - 2;
    sink(p + start, end - start);
    ++written;
    spare.push_back(std::move(stripe.rows));
    return true;
  };
  while (written < stripes) {
    Encoded stripe;
    while (written < stripes && team.Take(written, false, stripe))
      if (!write(stripe)) return 0;
    if (written == stripes) break;
    if (read < stripes && read - written < window) {
      const int rows = std::min(kStripeRows, height - read * kStripeRows);
      std::vector<unsigned char> band;
      if (!spare.empty()) {
        band = std::move(spare.back());
        spare.pop_back();
      }
      band.resize(stride * std::size_t(kStripeRows));
      if (!source(band.data(), rows, why)) return -1;
      team.Submit(read++, std::move(band), rows);
      continue;
    }
    if (team.Take(written, true, stripe) && !write(stripe)) return 0;
  }
  return 1;
}
