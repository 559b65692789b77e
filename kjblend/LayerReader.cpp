#include "kjblend/LayerReader.h"

#include <vigra/codec.hxx>
#include <vigra/numerictraits.hxx>

#include <memory>
#include <stdexcept>
#include <string>

namespace kjblend {
namespace {

template <class Src, class T>
void readRows(vigra::Decoder& decoder, vigra::Diff2D offset, CroppedLayer<T>& layer) {
  using Cast = vigra::detail::RequiresExplicitCast<T>;
  const int width = int(decoder.getWidth()), height = int(decoder.getHeight());
  const int extra = int(decoder.getNumExtraBands());
  const int colours = int(decoder.getNumBands()) - extra;
  if (extra > 1) throw std::runtime_error("the layer has " + std::to_string(extra) + " alpha bands");
  const std::size_t stride = decoder.getOffset();
  layer.clear(offset.y);
  for (int y = 0; y < height; ++y) {
    decoder.nextScanline();
    const Src* band[3];
    for (int b = 0; b < colours; ++b) band[b] = static_cast<const Src*>(decoder.currentScanlineOfBand(b));
    const Src* alpha = extra ? static_cast<const Src*>(decoder.currentScanlineOfBand(colours)) : nullptr;
    const auto covered = [&](int x) { return !alpha || Cast::cast(alpha[std::size_t(x) * stride]) > T(0); };
    int x0 = 0, x1 = width;
    if (alpha) {
      while (x0 < width && !covered(x0)) ++x0;
      while (x1 > x0 && !covered(x1 - 1)) --x1;
    }
    auto& row = layer.appendRow(offset.x + x0, offset.x + x1);
    for (int x = x0; x < x1; ++x) {
      const std::size_t i = std::size_t(x) * stride;
      typename CroppedLayer<T>::Pixel& p = row.pixels[x - x0];
      if (colours == 3) p = typename CroppedLayer<T>::Pixel(Cast::cast(band[0][i]), Cast::cast(band[1][i]), Cast::cast(band[2][i]));
      else p = typename CroppedLayer<T>::Pixel(Cast::cast(band[0][i]));
      row.cover[x - x0] = covered(x) ? 1 : 0;
    }
  }
  decoder.close();
}

}  // namespace

template <class T>
void readCroppedLayer(const vigra::ImageImportInfo& info, vigra::Diff2D offset, CroppedLayer<T>& layer) {
  const int colours = info.numBands() - info.numExtraBands();
  if (colours != 3 && colours != 1)
    throw std::runtime_error("the layer has " + std::to_string(colours) + " colour bands");
  std::unique_ptr<vigra::Decoder> decoder = vigra::getDecoder(info.getFileName(), info.getFileType(), info.getImageIndex());
  const std::string type = decoder->getPixelType();
  if (type == "UINT8") readRows<vigra::UInt8>(*decoder, offset, layer);
  else if (type == "INT16") readRows<vigra::Int16>(*decoder, offset, layer);
  else if (type == "UINT16") readRows<vigra::UInt16>(*decoder, offset, layer);
  else if (type == "INT32") readRows<vigra::Int32>(*decoder, offset, layer);
  else if (type == "UINT32") readRows<vigra::UInt32>(*decoder, offset, layer);
  else if (type == "FLOAT") readRows<float>(*decoder, offset, layer);
  else if (type == "DOUBLE") readRows<double>(*decoder, offset, layer);
  else throw std::runtime_error("the layer has the unsupported pixel type " + type);
}

template void readCroppedLayer<vigra::UInt8>(const vigra::ImageImportInfo&, vigra::Diff2D, CroppedLayer<vigra::UInt8>&);
template void readCroppedLayer<vigra::UInt16>(const vigra::ImageImportInfo&, vigra::Diff2D, CroppedLayer<vigra::UInt16>&);
template void readCroppedLayer<float>(const vigra::ImageImportInfo&, vigra::Diff2D, CroppedLayer<float>&);

}  // namespace kjblend
