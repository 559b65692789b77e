#include "publish/SceneJpeg.h"

#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <algorithm>
#include <cstdio>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>
#include <wx/log.h>

#include "photos/ImageFile.h"
#include "photos/PictureRows.h"
#include "publish/ImageSave.h"
#include "shell/SafeFileWrite.h"

namespace {

constexpr int kBandRows = 16;

// A libjpeg destination writing to a file descriptor; a failed write ends the encoding through
// the error jump, its errno kept.
struct Destination {
  jpeg_destination_mgr manager;
  int fd;
  int failure = 0;
  std::vector<JOCTET> buffer = std::vector<JOCTET>(1 << 16);
};

bool WriteAll(Destination& d, const JOCTET* p, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(d.fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      d.failure = n < 0 ? errno : ENOSPC;
      return false;
    }
    p += n;
    size -= std::size_t(n);
  }
  return true;
}

void OnInit(j_compress_ptr info) {
  Destination& d = *reinterpret_cast<Destination*>(info->dest);
  d.manager.next_output_byte = d.buffer.data();
  d.manager.free_in_buffer = d.buffer.size();
}

boolean OnBufferFull(j_compress_ptr info) {
  Destination& d = *reinterpret_cast<Destination*>(info->dest);
  if (!WriteAll(d, d.buffer.data(), d.buffer.size())) ERREXIT(info, JERR_FILE_WRITE);
  OnInit(info);
  return TRUE;
}

void OnTerm(j_compress_ptr info) {
  Destination& d = *reinterpret_cast<Destination*>(info->dest);
  if (!WriteAll(d, d.buffer.data(), d.buffer.size() - d.manager.free_in_buffer)) ERREXIT(info, JERR_FILE_WRITE);
}

struct Failure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void OnError(j_common_ptr info) { std::longjmp(reinterpret_cast<Failure*>(info->err)->jump, 1); }

// Encodes the rows as they are decoded. Holds no objects with destructors, which the error jump
// would skip; 1 when written, 0 when the encoder failed (a failed write's errno in the
// destination), -1 when the decoder did (why set).
int Encode(PictureRows& rows, Destination& destination, unsigned char* band, std::string& why) {
  jpeg_compress_struct info;
  Failure failure;
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = OnError;
  if (setjmp(failure.jump)) {
    jpeg_destroy_compress(&info);
    return 0;
  }
  jpeg_create_compress(&info);
  destination.manager.init_destination = OnInit;
  destination.manager.empty_output_buffer = OnBufferFull;
  destination.manager.term_destination = OnTerm;
  info.dest = &destination.manager;
  info.image_width = JDIMENSION(rows.width());
  info.image_height = JDIMENSION(rows.height());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);  // quality 75, as the toolkit saves by default
  jpeg_start_compress(&info, TRUE);
  const std::size_t stride = std::size_t(rows.width()) * 3;
  while (info.next_scanline < info.image_height) {
    const int count = int(std::min<JDIMENSION>(kBandRows, info.image_height - info.next_scanline));
    if (!rows.Read(band, count, why)) {
      jpeg_destroy_compress(&info);
      return -1;
    }
    for (int i = 0; i < count; ++i) {
      JSAMPROW row = band + stride * std::size_t(i);
      jpeg_write_scanlines(&info, &row, 1);
    }
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return 1;
}

}  // namespace

SceneJpeg::SceneJpeg() = default;
SceneJpeg::~SceneJpeg() = default;

bool SceneJpeg::Open(const std::filesystem::path& panorama) {
  const wxString path = wxString::FromUTF8(panorama.string());
  std::string why;
  m_rows = OpenPictureRows(path, why);
  if (m_rows) return true;
  if (!why.empty()) return false;
  wxLogNull quiet;  // the caller says what failed
  return m_whole.LoadFile(path, wxBITMAP_TYPE_ANY) && m_whole.IsOk();
}

bool SceneJpeg::Save(const std::filesystem::path& target, std::string& why) {
  if (!m_rows) return SaveImageReplacing(m_whole, target, &why);
  try {
    ReplacingFile file(target, FileMode::Plain);
    Destination destination;
    destination.fd = file.fd();
    std::vector<unsigned char> band(std::size_t(m_rows->width()) * 3 * kBandRows);
    const int result = Encode(*m_rows, destination, band.data(), why);
    if (result < 0) return false;
    if (result == 0) {
      if (destination.failure) file.Fail(destination.failure);
      file.Fail("the image could not be encoded");
    }
    file.Commit();
  } catch (const std::exception& e) {
    why = e.what();
    return false;
  }
  return true;
}
