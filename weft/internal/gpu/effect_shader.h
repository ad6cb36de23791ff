// What the Direct3D renderer needs to run a custom effect (scene::Effect):
// the pixel shader's source, made from the effect variant of shaders.hlsl
// and the effect's HLSL, and the registers of its constant buffer, made from
// the op's uniform words by the effect's uniform layout. Platform-independent
// (tested natively); no state.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "weft/internal/gpu/batch.h"
#include "weft/internal/scene/scene.h"

namespace weft::gpu {

// The constant buffer of an effect batch starts with these registers:
// ImageSize0..3, then the backdrop's area (x, y, reduction factor, 1 when
// read) and its reduced size (width, height, 0, 0); the effect's fields
// follow, one register each.
inline constexpr size_t kEffectFixedRegisters = 6;

// HLSL declarations of the fields, each padded to a whole register so that
// field k lives in register kEffectFixedRegisters + k.
std::string EffectUniformDecls(std::span<const scene::EffectUniform> fields);

// Appends one register per field, taking the field's words from `words` in
// order (words beyond the end read as 0).
void PackEffectUniforms(std::span<const scene::EffectUniform> fields,
                        std::span<const uint32_t> words, std::vector<Vec4>& out);

// The source of the effect's pixel shader ("PSMain", ps_4_0): `tmpl` (the
// effect variant, ShaderVariant's effect template) with the field
// declarations and the effect's statements put in their places. With an
// empty effect it is the source of the backdrop passes.
std::string EffectShaderSource(std::string_view tmpl, const scene::Effect& e);

}  // namespace weft::gpu
