#include "photos/ReducedPicture.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include <wx/log.h>

#include "photos/ClaimedSize.h"
#include "photos/ImageFile.h"
#include "photos/PanoShape.h"
#include "photos/PictureDataBound.h"
#include "photos/PictureRows.h"
#include "photos/PlacedSphere.h"

namespace {

using picture_rows::UnreadableText;

// The picture and the copy that keeps its shape, 3 bytes a pixel each.
std::uint64_t PictureBytes(std::uint64_t width, std::uint64_t height) { return 2 * 3 * width * height; }

// Empty when bytes fit the memory there is; else why the picture of that claimed size is not read.
std::string ShortfallText(const wxString& path, std::uint64_t width, std::uint64_t height, std::uint64_t bytes) {
  return claimedSizeShortfall("the panorama", path, PictureSize{width, height}, bytes, "reading it");
}

int CeilDiv(int a, int k) { return (a + k - 1) / k; }

// The largest whole factor by which a picture this wide still is minWidth wide.
int BoxFactor(int width, int minWidth) {
  int k = std::max(1, width / std::max(minWidth, 1));
  while (k > 1 && CeilDiv(width, k) < minWidth) --k;
  return k;
}

// Averages each k x k block of the rows it is given into one pixel, rounded; the blocks at the
// right and bottom edge average what they hold.
class BoxReducer {
 public:
  BoxReducer(int width, int k) : m_width(width), m_k(k), m_sums(std::size_t(CeilDiv(width, k)) * 3) {}

  void Add(const unsigned char* row) {
    for (int x = 0; x < m_width; ++x)
      for (int c = 0; c < 3; ++c) m_sums[std::size_t(x / m_k) * 3 + c] += row[3 * x + c];
    ++m_rows;
  }

  void Emit(unsigned char* out) {
    const int columns = CeilDiv(m_width, m_k);
    for (int ox = 0; ox < columns; ++ox) {
      const std::uint32_t n = std::uint32_t(std::min(m_k, m_width - ox * m_k) * m_rows);
      for (int c = 0; c < 3; ++c) {
        std::uint32_t& sum = m_sums[std::size_t(ox) * 3 + c];
        out[3 * ox + c] = static_cast<unsigned char>((sum + n / 2) / n);
        sum = 0;
      }
    }
    m_rows = 0;
  }

 private:
  int m_width, m_k;
  std::vector<std::uint32_t> m_sums;
  int m_rows = 0;
};

// Reads the rows, shrinking them on the way as far as the need allows.
wxImage ReadRows(PictureRows& rows, const wxString& path, int minWidth, const RowsLanded& landed,
                 const ScansRead& scans, std::string& why) {
  rows.ReduceTo(minWidth);
  if (scans) rows.SetScanProgress(scans);
  const int k = BoxFactor(rows.width(), minWidth);
  const int width = CeilDiv(rows.width(), k), height = CeilDiv(rows.height(), k);
  const std::uint64_t band = std::uint64_t(rows.width()) * 3 * std::uint64_t(k);
  why = ShortfallText(path, std::uint64_t(rows.fullWidth()), std::uint64_t(rows.fullHeight()),
                      PictureBytes(std::uint64_t(width), std::uint64_t(height)) + rows.DecoderBytes() + band);
  if (!why.empty()) return wxImage();
  wxImage picture;
  if (!picture.Create(width, height, false)) {
    why = UnreadableText(path);
    return wxImage();
  }
  std::vector<unsigned char> buffer(k == 1 ? 0 : static_cast<std::size_t>(band));
  BoxReducer reducer(rows.width(), k);
  for (int y = 0; y < height; ++y) {
    const int count = std::min(k, rows.height() - y * k);
    if (!rows.Read(k == 1 ? picture.GetData() + std::size_t(y) * width * 3 : buffer.data(), count, why))
      return wxImage();
    if (k > 1) {
      for (int i = 0; i < count; ++i) reducer.Add(buffer.data() + std::size_t(i) * rows.width() * 3);
      reducer.Emit(picture.GetData() + std::size_t(y) * width * 3);
    }
    if (landed && !landed(picture, y + 1)) return wxImage();
  }
  return picture;
}

}  // namespace

void KeepPanoShape(wxImage& picture, int fullWidth, int fullHeight) {
  const int shape = panoShapeOf(fullWidth, fullHeight);
  const int w = picture.GetWidth(), h = picture.GetHeight();
  if (shape == PanoShapeNone || panoShapeOf(w, h) == shape) return;
  if (shape == PanoShapeSpherical)
    picture.Rescale(2 * h, h, wxIMAGE_QUALITY_BILINEAR);
  else if (fullWidth > fullHeight)
    picture.Rescale(6 * h, h, wxIMAGE_QUALITY_BILINEAR);
  else
    picture.Rescale(w, 6 * w, wxIMAGE_QUALITY_BILINEAR);
}


wxImage ReadReducedPicture(const wxString& path, int minWidth, std::string* why) {
  return ReadReducedPicture(path, [minWidth](int, int) { return minWidth; }, why);
}

wxImage ReadReducedPicture(const wxString& path, const WidthNeed& need, std::string* why, wxSize* fullSize) {
  wxSize full;
  wxImage picture = ReadReducedRows(path, need, nullptr, why, &full);
  if (!picture.IsOk()) return picture;
  KeepPanoShape(picture, full.x, full.y);
  if (fullSize) *fullSize = full;
  return picture;
}

wxImage ReadReducedRows(const wxString& path, const WidthNeed& need, const RowsLanded& landed, std::string* why,
                        wxSize* fullSize, const ScansRead& scans) {
  std::string reason;
  wxImage picture;
  if (const std::optional<PictureDataClaim> claim = pictureDataClaim(path)) {
    reason = unheldClaimText("the panorama", path, *claim);
    if (!reason.empty()) {
      if (why) *why = reason;
      return wxImage();
    }
  }
  // A sphere cut to its photos is read as the whole sphere it stands for.
  if (const std::unique_ptr<PictureRows> rows = OpenPanoramaRows(path, reason)) {
    if (fullSize) *fullSize = wxSize(rows->fullWidth(), rows->fullHeight());
    picture = ReadRows(*rows, path, need(rows->fullWidth(), rows->fullHeight()), landed, scans, reason);
    if (!picture.IsOk()) {
      if (why) *why = reason;
      return wxImage();
    }
    return picture;
  }
  if (!reason.empty()) {
    if (why) *why = reason;
    return wxImage();
  }
  // Other formats have no cheaper road: the whole picture, then a smaller copy of it.
  reason = pictureClaimProblem("the panorama", path);
  if (!reason.empty()) {
    if (why) *why = reason;
    return wxImage();
  }
  wxLogNull quiet;
  if (!picture.LoadFile(path, wxBITMAP_TYPE_ANY)) {
    if (why) *why = UnreadableText(path);
    return wxImage();
  }
  uprightToolkitTga(path, picture);
  PlaceOnSphere(path, picture);
  const int fullWidth = picture.GetWidth(), fullHeight = picture.GetHeight();
  if (fullSize) *fullSize = picture.GetSize();
  const int minWidth = need(fullWidth, fullHeight);
  if (fullWidth > 2 * minWidth) {
    const int height = static_cast<int>(static_cast<long long>(fullHeight) * minWidth / fullWidth);
    picture.Rescale(minWidth, std::max(1, height), wxIMAGE_QUALITY_BILINEAR);
    KeepPanoShape(picture, fullWidth, fullHeight);
  }
  if (landed && !landed(picture, picture.GetHeight())) {
    if (why) why->clear();
    return wxImage();
  }
  return picture;
}
