// The rasteriser's golden scenes: small scenes that exercise every op kind.
// The rasteriser's golden-image test draws them against PNGs in
// testdata/raster; the GPU renderer's parity test draws them on the GPU and
// compares with the rasteriser.
#pragma once

#include <functional>
#include <vector>

#include "weft/internal/scene/scene.h"

namespace weft::raster::testing {

// Atlases the scenes' glyphs point into; must outlive the scene.
struct GoldenAtlases {
  scene::Atlas mask{1, 64, 64};
};

struct GoldenScene {
  const char* name;
  std::function<scene::Scene(GoldenAtlases&)> make;
};

// "shapes", "paints", "shadows", "clips-images".
const std::vector<GoldenScene>& GoldenScenes();

}  // namespace weft::raster::testing
