#include "weft/internal/gpu/shader_source.h"

#include "weft/internal/gpu/batch.h"

namespace weft::gpu {

extern const std::string_view kShaderVariants[14];

std::string_view ShaderVariant(uint8_t cls, bool continuous) {
  if (cls >= kClassCount) cls = kClassGeneral;
  return kShaderVariants[cls * 2 + (continuous ? 1 : 0)];
}

}  // namespace weft::gpu
