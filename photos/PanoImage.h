// The panorama being shown and saved: a stitch result or a panorama file the user opened.
// It holds its own picture, not a cached one.
#pragma once

#include "photos/ImageBase.h"

#include <memory>

class PanoImage : public ImageBase {
 public:
  enum Kind { KindNone = 0, KindSpherical = 1, KindCubeStrip = 2 };

  // Decodes the file at once; an unreadable file leaves the size 0 x 0.
  PanoImage(const wxString& fileName, bool ready);
  // Empty, for setReducedImage.
  PanoImage() = default;
  ~PanoImage() override = default;

  // The held picture; when there is none and the file exists it is decoded and kept.
  std::shared_ptr<wxImage> getImage() override;

  // Replaces the held picture with the file's; the kind follows the new proportions.
  bool setImageFile(const wxString& fileName, bool ready);
  // Takes over the picture; the kind follows its proportions.
  bool setImage(std::unique_ptr<wxImage> image, bool ready);
  // The file's picture read smaller than it is: the size and kind stay the file's, and
  // getFullImage reads the whole file when it is needed (a save at full size).
  void setReducedImage(const wxString& fileName, wxImage picture, wxSize fullSize, bool ready);
  // The picture at the size getWidth and getHeight give: the held one, or when that was read
  // smaller, the file decoded whole, not kept. Null when it cannot be had.
  std::shared_ptr<wxImage> getFullImage();

  bool isReady() const { return m_ready; }
  int getKind() const { return m_kind; }
  void setKind(int kind);
  // The kind of the file named by GetFileName(); a picture converted in memory leaves it.
  int getFileKind() const { return m_fileKind; }

 private:
  void takeSizeAndKind();

  int m_kind = KindNone;
  int m_fileKind = KindNone;
  bool m_pictureIsTheFile = true;
  bool m_reduced = false;  // the held picture is the file's, read smaller
  bool m_ready = false;
  std::shared_ptr<wxImage> m_image;
};
