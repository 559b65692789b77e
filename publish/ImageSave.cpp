/*
 * Both entry points pick the image handler from the target's extension and stop before opening
 * anything when there is none. One then encodes into memory; the other encodes through a stream
 * laid over a ReplacingFile, whose descriptor the stream only borrows. The stream keeps its write
 * error apart from the encoder's own result, and Commit is reached only after both have been
 * looked at.
 */
#include "publish/ImageSave.h"

#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/stream.h>

#include "shell/SafeFileWrite.h"

namespace {

// The image writers ignore most failed writes of their own; this stream keeps the first one,
// so that a cut file is never taken for a whole one. Seekable, as the TIFF writer needs.
class CheckedFileStream : public wxOutputStream {
 public:
  explicit CheckedFileStream(ReplacingFile& file) : file_(file) {}

  int failure() const { return failure_; }

 protected:
  // Loops because write may take only part of the bytes. Once a write has failed nothing more is
  // sent, so failure_ keeps the first errno and not a later one.
  size_t OnSysWrite(const void* buffer, size_t size) override {
    if (failure_) return 0;
    const char* p = static_cast<const char*>(buffer);
    size_t left = size;
    while (left > 0) {
      const ssize_t n = ::write(file_.fd(), p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A write that returns 0 sets no errno, so it is counted as a full disk.
        failure_ = n < 0 ? errno : ENOSPC;
        m_lasterror = wxSTREAM_WRITE_ERROR;
        return size - left;
      }
      p += n;
      left -= static_cast<size_t>(n);
    }
    return size;
  }
  wxFileOffset OnSysSeek(wxFileOffset pos, wxSeekMode mode) override {
    const int whence = mode == wxFromStart ? SEEK_SET : mode == wxFromCurrent ? SEEK_CUR : SEEK_END;
    const off_t at = ::lseek(file_.fd(), static_cast<off_t>(pos), whence);
    return at < 0 ? wxInvalidOffset : static_cast<wxFileOffset>(at);
  }
  wxFileOffset OnSysTell() const override {
    const off_t at = ::lseek(file_.fd(), 0, SEEK_CUR);
    return at < 0 ? wxInvalidOffset : static_cast<wxFileOffset>(at);
  }

 private:
  ReplacingFile& file_;
  int failure_ = 0;
};

bool failWith(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// The handler of the target's extension; null with *error set when there is no image or none.
wxImageHandler* handlerFor(const wxImage& image, const std::filesystem::path& target, std::string* error) {
  if (!image.IsOk()) {
    failWith(error, "cannot write " + target.string() + ": no image");
    return nullptr;
  }
  // The extension comes with its dot: ".JPG" is looked up as "jpg", while an empty one or a lone
  // "." is shorter than two characters and finds no handler.
  const std::string ext = target.extension().string();
  wxImageHandler* handler =
      ext.size() < 2 ? nullptr
                     : wxImage::FindHandler(wxString::FromUTF8(ext.substr(1)).Lower(), wxBITMAP_TYPE_ANY);
  if (!handler)
    failWith(error, "cannot write " + target.string() + ": no image format is known by the extension");
  return handler;
}

}  // namespace

bool EncodeImageFor(const wxImage& image, const std::filesystem::path& target, std::string& bytes,
                    std::string* error) {
  wxImageHandler* handler = handlerFor(image, target, error);
  if (!handler) return false;
  wxMemoryOutputStream out;
  bool saved;
  {
    wxLogNull quiet;
    saved = image.SaveFile(out, handler->GetType());
  }
  if (!saved || !out.IsOk()) return failWith(error, "cannot write " + target.string() + ": the image could not be encoded");
  // Sized first, because CopyTo fills only the room it is given.
  bytes.resize(static_cast<std::size_t>(out.GetLength()));
  out.CopyTo(bytes.data(), bytes.size());
  return true;
}

bool SaveImageReplacing(const wxImage& image, const std::filesystem::path& target,
                        std::string* error, const std::function<bool()>& mayReplace) {
  wxImageHandler* handler = handlerFor(image, target, error);
  if (!handler) return false;
  try {
    ReplacingFile file(target, FileMode::Plain);
    CheckedFileStream out(file);
    bool saved;
    {
      wxLogNull quiet;  // failures are reported by the caller, not by toolkit log boxes
      saved = image.SaveFile(out, handler->GetType());
    }
    // Looked at before the encoder's result, so that a full disk is reported by its errno and not
    // as a picture that could not be encoded.
    if (out.failure()) file.Fail(out.failure());
    if (!saved || !out.IsOk()) file.Fail("the image could not be encoded");
    if (!file.Commit(mayReplace)) {
      // An empty text lets the caller tell a refusal by mayReplace from a failure.
      if (error) error->clear();
      return false;
    }
  } catch (const std::exception& e) {
    return failWith(error, e.what());
  }
  return true;
}
