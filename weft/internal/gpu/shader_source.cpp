#include "weft/internal/gpu/shader_source.h"

#include <zstd.h>

#include <cstddef>
#include <string>

#include "base/error.h"
#include "weft/internal/gpu/batch.h"

namespace weft::gpu {

// Written by gen_shaders.cmake: the variants one after another in class
// order, the continuous-corner variant after the plain one, compressed;
// then the custom-effect variant; kShaderVariantEnds[i] is where variant i
// ends in the expanded text.
extern const uint8_t kShaderPack[];
extern const size_t kShaderPackSize;
extern const size_t kShaderVariantEnds[15];
constexpr size_t kEffectVariant = 14;

namespace {

const std::string& expandedVariants() {
  static const std::string text = [] {
    std::string out(kShaderVariantEnds[kEffectVariant], '\0');
    const size_t n = ZSTD_decompress(out.data(), out.size(), kShaderPack, kShaderPackSize);
    if (ZSTD_isError(n) || n != out.size())
      base::Panic("weft: the packed shader variants do not expand");
    return out;
  }();
  return text;
}

}  // namespace

namespace {

std::string_view variant(size_t i) {
  const size_t begin = i == 0 ? 0 : kShaderVariantEnds[i - 1];
  return std::string_view(expandedVariants()).substr(begin, kShaderVariantEnds[i] - begin);
}

}  // namespace

std::string_view ShaderVariant(uint8_t cls, bool continuous) {
  if (cls >= kClassCount) cls = kClassGeneral;
  return variant(size_t(cls) * 2 + (continuous ? 1 : 0));
}

std::string_view EffectShaderTemplate() { return variant(kEffectVariant); }

}  // namespace weft::gpu
