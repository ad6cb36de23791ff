// The HLSL of the GPU renderer (shaders.hlsl), expanded at build time into
// one source per batch-class variant and compiled at run time. The program
// carries the variants as one Zstandard frame (they share almost all their
// text); the first call expands it once, under the function-local static's
// lock, so any thread may call.
#pragma once

#include <cstdint>
#include <string_view>

namespace weft::gpu {

// The source of the variant of batch class `cls` (the general class keeps
// every part; an unknown class gets it too), with or without continuous
// corners. Entry points "VSMain" (vs_4_0) and "PSMain" (ps_4_0). The text
// lives until the program ends. A frame that does not expand is a broken
// build and panics.
std::string_view ShaderVariant(uint8_t cls, bool continuous);

// The custom-effect variant: the vertex shader "VSMain", the effect part of
// "PSMain" with the places EffectShaderSource fills (effect_shader.h), and
// the backdrop passes "VSPass", "PSDown" and "PSBlur".
std::string_view EffectShaderTemplate();

}  // namespace weft::gpu
