// The Flash tour's scene: the saved panorama at its full size as a JPEG of the codec's default
// quality. A panorama that can be read row by row is encoded as it is decoded, by several
// encoders at once (StripedJpeg), so that the whole picture never is in memory; any other is
// loaded whole, as the toolkit reads it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <wx/image.h>

class PictureRows;

class SceneJpeg {
 public:
  SceneJpeg();
  ~SceneJpeg();
  SceneJpeg(const SceneJpeg&) = delete;
  SceneJpeg& operator=(const SceneJpeg&) = delete;

  // Opens the panorama; false when it cannot be read.
  bool Open(const std::filesystem::path& panorama);
  // Writes it to target, replacing it whole; false with why (naming the file) when the panorama
  // fails to decode or the file cannot be written, the target then as it was.
  bool Save(const std::filesystem::path& target, std::string& why);

 private:
  std::unique_ptr<PictureRows> m_rows;
  wxImage m_whole;
};
