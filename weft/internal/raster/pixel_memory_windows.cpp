/*
 * Backs PixelMemory with committed VirtualAlloc blocks; a larger request releases the old block
 * first, so earlier contents are not kept.
 */
#include <windows.h>

#include "weft/internal/raster/image.h"

namespace weft::raster {

bool PixelMemory::Reserve(size_t bytes) {
  if (bytes <= size_) return true;
  Free();
  if (bytes == 0) return true;
  void* p = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (!p) return false;
  data_ = static_cast<uint8_t*>(p);
  size_ = bytes;
  return true;
}

void PixelMemory::Free() {
  if (data_) VirtualFree(data_, 0, MEM_RELEASE);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace weft::raster
