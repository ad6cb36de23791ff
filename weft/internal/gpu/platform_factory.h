// The GPU renderer of the platform: Direct3D 11 on Windows, none elsewhere.
#pragma once

#include "weft/internal/gpu/renderer.h"

namespace weft::gpu {

// The platform's renderer factory, or an empty function when the platform
// has no GPU renderer (windows then draw with the CPU rasteriser).
Factory PlatformFactory();

}  // namespace weft::gpu
