/*
 * On Windows, the platform's renderer factory is NewD3D11Renderer.
 */
#include "weft/internal/gpu/d3d11_renderer.h"
#include "weft/internal/gpu/platform_factory.h"

namespace weft::gpu {

Factory PlatformFactory() { return NewD3D11Renderer; }

}  // namespace weft::gpu
