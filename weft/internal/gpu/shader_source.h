// The HLSL of the GPU renderer (shaders.hlsl), expanded at build time into
// one source per batch-class variant and compiled at run time.
#pragma once

#include <cstdint>
#include <string_view>

namespace weft::gpu {

// The source of the variant of batch class `cls` (the general class keeps
// every part), with or without continuous corners. Entry points "VSMain"
// (vs_4_0) and "PSMain" (ps_4_0).
std::string_view ShaderVariant(uint8_t cls, bool continuous);

}  // namespace weft::gpu
