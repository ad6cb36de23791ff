// Decoding PNG pictures into bitmaps, in a library of its own so that the
// toolkit's core does not need the PNG library to build.
#include "weft/ui/png_source.h"
#include "weft/internal/raster/png_io.h"

namespace weft::ui {

base::Result<std::shared_ptr<Bitmap>> DecodePNGBitmap(std::string_view data) {
  auto img = raster::DecodePNG(data);
  if (!img) return base::Fail(img.error());
  return NewBitmap(img->W, img->H, img->Pix.data());
}

}  // namespace weft::ui
