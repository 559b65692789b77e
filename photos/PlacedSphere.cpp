/*
 * Pads the rows of a cut picture out to its whole sphere, wrapping what runs past the right edge.
 * OpenPanoramaRows opens the file, looks up its placement and, where it is a cut, puts a
 * SphereRows over the file's reader. ReduceTo has to come before the first Read, since it settles
 * the scale and offsets that Read counts rows by. PlaceOnSphere does the same to a picture already
 * in memory, for loadPanoramaFile.
 */
#include "photos/PlacedSphere.h"

#include "photos/ImageFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

int CeilDiv(long long a, long long k) { return static_cast<int>((a + k - 1) / k); }

class SphereRows : public PictureRows {
 public:
  SphereRows(std::unique_ptr<PictureRows> inner, const SpherePlacement& p) : m_inner(std::move(inner)), m_place(p) {
    m_fullWidth = m_width = p.fullWidth;
    m_fullHeight = m_height = p.fullHeight;
    m_left = p.left, m_top = p.top;
  }

  void ReduceTo(int minWidth) override {
    // The scale a decoder of the whole sphere would take (see the JPEG reader).
    int k = 8;
    // A sphere 8000 wide with 3000 needed stops at s = 3 (8000 * 3 / 8 = 3000); a need above 7000
    // leaves k at 8, full size.
    for (int s = 1; s < 8; ++s)
      if (static_cast<long long>(m_fullWidth) * s / 8 >= std::max(minWidth, 1)) {
        k = s;
        break;
      }
    // A box round the seam keeps to the sphere's blocks only where the sphere's width does.
    const bool round = m_place.left + m_place.width > m_fullWidth;
    if (k == 8 || m_place.left % 8 || m_place.top % 8 || (round && m_fullWidth % 8)) return;
    const int w = m_place.width;
    // Rounded down like the test in the loop above: 1001 wide at k = 3 asks for 375, which 3/8
    // still meets, where 376 would call for 4/8.
    m_inner->ReduceTo(static_cast<int>(static_cast<long long>(w) * k / 8));
    if (m_inner->width() == m_place.width) return;  // the file does not shrink
    if (m_inner->width() != CeilDiv(static_cast<long long>(w) * k, 8)) {
      m_inner->ReduceTo(w);  // another scale than the sphere's: read it whole
      return;
    }
    m_width = CeilDiv(static_cast<long long>(m_fullWidth) * k, 8);
    m_height = CeilDiv(static_cast<long long>(m_fullHeight) * k, 8);
    // Exact, as left and top are multiples of 8 here: 808 at k = 3 becomes 303.
    m_left = m_place.left / 8 * k;
    m_top = m_place.top / 8 * k;
  }

  std::uint64_t DecoderBytes() const override {
    return m_inner->DecoderBytes() + std::uint64_t(m_inner->width()) * 3;
  }

  bool Read(unsigned char* rows, int count, std::string& why) override {
    if (!m_started) {
      // Passed on only now because the caller may set the progress callback at any time before the
      // first Read.
      m_inner->SetScanProgress(m_scanProgress);
      m_started = true;
    }
    const std::size_t rowBytes = std::size_t(m_width) * 3;
    const int innerWidth = m_inner->width();
    // With a sphere 8000 wide, left 7000 and a picture 2000 wide, 1000 columns fit and 1000 wrap.
    // The cap at m_left keeps the wrapped part off the columns already filled.
    const int fits = std::max(0, std::min(innerWidth, m_width - m_left));
    // What runs past the right edge goes on at column 0.
    const int rest = std::min(innerWidth - fits, m_left);
    for (int i = 0; i < count; ++i, ++m_next) {
      unsigned char* row = rows + std::size_t(i) * rowBytes;
      std::memset(row, 0, rowBytes);
      // Rows above and below the picture stay black and take nothing from the inner reader, so its
      // rows are used strictly in order.
      if (m_next < m_top || m_next >= m_top + m_inner->height()) continue;
      if (fits == innerWidth) {
        if (!m_inner->Read(row + std::size_t(m_left) * 3, 1, why)) return false;
        continue;
      }
      m_line.resize(std::size_t(innerWidth) * 3);
      if (!m_inner->Read(m_line.data(), 1, why)) return false;
      std::memcpy(row + std::size_t(m_left) * 3, m_line.data(), std::size_t(fits) * 3);
      std::memcpy(row, m_line.data() + std::size_t(fits) * 3, std::size_t(rest) * 3);
    }
    return true;
  }

 private:
  std::unique_ptr<PictureRows> m_inner;
  SpherePlacement m_place;
  int m_left = 0, m_top = 0, m_next = 0;
  bool m_started = false;
  std::vector<unsigned char> m_line;
};

}  // namespace

std::unique_ptr<PictureRows> PlacedSphereRows(std::unique_ptr<PictureRows> rows, const SpherePlacement& placement) {
  return std::make_unique<SphereRows>(std::move(rows), placement);
}

std::unique_ptr<PictureRows> OpenPanoramaRows(const wxString& path, std::string& why) {
  std::unique_ptr<PictureRows> rows = OpenPictureRows(path, why);
  if (!rows) return rows;
  if (const std::optional<SpherePlacement> cut = CutSpherePlacement(path, rows->fullWidth(), rows->fullHeight()))
    return PlacedSphereRows(std::move(rows), *cut);
  return rows;
}

std::optional<SpherePlacement> CutSpherePlacement(const wxString& path, int width, int height) {
  std::optional<SpherePlacement> p = ReadSpherePlacement(path.utf8_string(), width, height);
  if (!p || !p->IsCut()) return std::nullopt;
  return p;
}

bool PlaceOnSphere(const wxString& path, wxImage& picture) {
  if (!picture.IsOk()) return false;
  const std::optional<SpherePlacement> p = CutSpherePlacement(path, picture.GetWidth(), picture.GetHeight());
  if (!p) return false;
  wxImage sphere;
  if (!sphere.Create(p->fullWidth, p->fullHeight, true)) return false;  // black
  sphere.Paste(picture, p->left, p->top);
  // Pasted again at a negative x, clipped by wxImage: left 7000 of 8000 gives -1000, so the
  // picture's column 1000 lands on column 0.
  if (p->left + p->width > p->fullWidth) sphere.Paste(picture, p->left - p->fullWidth, p->top);  // round the seam
  picture = sphere;
  return true;
}

bool loadPanoramaFile(const wxString& path, wxImage& image, std::string* why) {
  if (!loadImageFile(path, image, why)) return false;
  PlaceOnSphere(path, image);
  return true;
}
