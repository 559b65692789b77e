/*
 * Holds one panorama picture with the size, kind and file name that go with it. The constructor
 * and the setters that take a picture store it first and then call takeSizeAndKind, which derives
 * size and kind from the pixels. Two flags steer the rest: m_pictureIsTheFile lets setKind change
 * the file's kind too, and m_reduced sends getFullImage back to the file.
 */
#include "photos/PanoImage.h"

#include "photos/ImageFile.h"
#include "photos/PanoShape.h"
#include "photos/PlacedSphere.h"

#include <wx/filefn.h>

namespace {

std::shared_ptr<wxImage> decode(const wxString& fileName) {
  auto image = std::make_shared<wxImage>();
  if (!loadPanoramaFile(fileName, *image)) return nullptr;
  return image;
}

}  // namespace

PanoImage::PanoImage(const wxString& fileName, bool ready) : m_ready(ready) {
  setFileName(fileName);
  m_image = decode(fileName);
  takeSizeAndKind();
  m_fileKind = m_kind;
}

std::shared_ptr<wxImage> PanoImage::getImage() {
  if (!m_image && wxFileExists(m_fileName)) {
    m_image = decode(m_fileName);
    m_reduced = false;
  }
  return m_image;
}

bool PanoImage::setImageFile(const wxString& fileName, bool ready) {
  setFileName(fileName);
  m_ready = ready;
  m_image = decode(fileName);
  m_pictureIsTheFile = true;
  m_reduced = false;
  takeSizeAndKind();
  m_fileKind = m_kind;
  return true;
}

bool PanoImage::setImage(std::unique_ptr<wxImage> image, bool ready) {
  if (image && image->IsOk())
    m_image = std::move(image);
  else
    m_image.reset();
  m_pictureIsTheFile = false;
  m_reduced = false;
  m_ready = ready;
  takeSizeAndKind();
  return true;
}

void PanoImage::setReducedImage(const wxString& fileName, wxImage picture, wxSize fullSize, bool ready) {
  setFileName(fileName);
  m_ready = ready;
  m_pictureIsTheFile = true;
  m_image = picture.IsOk() ? std::make_shared<wxImage>(picture) : nullptr;
  // Has to run before the full size is put in below, since it overwrites width and height with
  // those of the reduced picture.
  takeSizeAndKind();
  m_reduced = m_image && m_image->GetSize() != fullSize;
  if (m_reduced) {
    m_width = fullSize.x;
    m_height = fullSize.y;
    // The kind is taken again from the full size because rounding can spoil the reduced
    // proportions: a 12000 x 2000 strip read as 1000 x 167 matches no shape, as 6 * 167 is 1002.
    const int shape = panoShapeOf(m_width, m_height);
    if (shape != PanoShapeNone) m_kind = shape;
  }
  m_fileKind = m_kind;
}

std::shared_ptr<wxImage> PanoImage::getFullImage() {
  if (!m_reduced) return getImage();
  return decode(m_fileName);
}

void PanoImage::setKind(int kind) {
  m_kind = kind;
  if (m_pictureIsTheFile) m_fileKind = kind;
}

void PanoImage::takeSizeAndKind() {
  const bool valid = m_image && m_image->IsOk();
  m_width = valid ? m_image->GetWidth() : 0;
  m_height = valid ? m_image->GetHeight() : 0;
  // Proportions override the kind only when they say something; an empty picture keeps it.
  const int shape = panoShapeOf(m_width, m_height);
  if (shape != PanoShapeNone) m_kind = shape;
}
