/*
 * Non-Windows builds have no GPU renderer, so the factory is empty.
 */
#include "weft/internal/gpu/platform_factory.h"

namespace weft::gpu {

Factory PlatformFactory() { return {}; }

}  // namespace weft::gpu
