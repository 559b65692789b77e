// The iterator and accessor types that vigra's argument factories (destImage, srcImageRange,
// srcImage) give for in-memory and disk-backed images; the explicit instantiations are
// spelled with them.
#pragma once

#include <utility>

#include <vigra/basicimage.hxx>
#include <vigra/utilities.hxx>

#include "vigra_ext/CachedFileImage.h"

namespace vigra_ext {

template <class T>
using MemoryDest = std::pair<typename vigra::BasicImage<T>::traverser, typename vigra::BasicImage<T>::Accessor>;
template <class T>
using MemoryConstIterator = typename vigra::BasicImage<T>::const_traverser;
template <class T>
using MemoryConstAccessor = typename vigra::BasicImage<T>::ConstAccessor;

template <class T>
using CachedDest =
    std::pair<typename vigra::CachedFileImage<T>::traverser, typename vigra::CachedFileImage<T>::Accessor>;
template <class T>
using CachedConstIterator = typename vigra::CachedFileImage<T>::const_traverser;
template <class T>
using CachedConstAccessor = typename vigra::CachedFileImage<T>::ConstAccessor;

}  // namespace vigra_ext
