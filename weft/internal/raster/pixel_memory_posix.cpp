/*
 * Backs PixelMemory with private anonymous mmap mappings; a larger request unmaps the old block
 * first, so earlier contents are not kept.
 */
#include <sys/mman.h>

#include "weft/internal/raster/image.h"

namespace weft::raster {

bool PixelMemory::Reserve(size_t bytes) {
  if (bytes <= size_) return true;
  Free();
  if (bytes == 0) return true;
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  data_ = static_cast<uint8_t*>(p);
  size_ = bytes;
  return true;
}

void PixelMemory::Free() {
  if (data_) munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace weft::raster
