// PNG pictures as bitmaps (library weft_ui_png).
#pragma once

#include <memory>
#include <string_view>

#include "base/error.h"
#include "weft/ui/image_source.h"

namespace weft::ui {

// Decodes PNG bytes (a picture compiled into the program, say) into a
// premultiplied bitmap; bytes that are not a PNG give an error.
base::Result<std::shared_ptr<Bitmap>> DecodePNGBitmap(std::string_view data);

}  // namespace weft::ui
