/*
 * Holds a panorama either as a row reader or as a whole image. Open settles which, and Save
 * follows the one it finds, so Open must have succeeded first.
 */
#include "publish/SceneJpeg.h"

#include <algorithm>
#include <thread>

#include <wx/log.h>

#include "photos/ImageFile.h"
#include "photos/PictureRows.h"
#include "photos/PlacedSphere.h"
#include "publish/ImageSave.h"
#include "publish/StripedJpeg.h"
#include "shell/SafeFileWrite.h"

namespace {

// The encoders beside the thread that decodes.
int EncoderThreads() { return std::clamp(int(std::thread::hardware_concurrency()) - 1, 1, 4); }

}  // namespace

// Defined here, where PictureRows is a complete type, as the unique_ptr member needs to delete it.
SceneJpeg::SceneJpeg() = default;
SceneJpeg::~SceneJpeg() = default;

bool SceneJpeg::Open(const std::filesystem::path& panorama) {
  const wxString path = wxString::FromUTF8(panorama.string());
  std::string why;
  m_rows = OpenPanoramaRows(path, why);
  if (m_rows) return true;
  // No reader but a reason given is a failure; without a reason, loading the picture whole is
  // still tried.
  if (!why.empty()) return false;
  wxLogNull quiet;  // the caller says what failed
  if (!m_whole.LoadFile(path, wxBITMAP_TYPE_ANY) || !m_whole.IsOk()) return false;
  PlaceOnSphere(path, m_whole);
  return true;
}

bool SceneJpeg::Save(const std::filesystem::path& target, std::string& why) {
  if (!m_rows) return SaveImageReplacing(m_whole, target, &why);
  try {
    ReplacingFile file(target, FileMode::Plain);
    PictureRows& rows = *m_rows;
    const int result = EncodeStripedJpeg(
        rows.width(), rows.height(), [&rows](unsigned char* band, int count, std::string& failed) {
          return rows.Read(band, count, failed);
        },
        [&file](const void* bytes, std::size_t size) { file.Write(bytes, size); }, why, EncoderThreads());
    // Below 0 the row source failed and has filled why; 0 means the encoder gave up without a
    // text, so one is supplied.
    if (result < 0) return false;
    if (result == 0) file.Fail("the image could not be encoded");
    file.Commit();
  } catch (const std::exception& e) {
    why = e.what();
    return false;
  }
  return true;
}
