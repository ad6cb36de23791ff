/*
 * Builds the pixel shader source for a custom effect and packs the effect's uniform values into
 * constant-buffer registers. EffectUniformDecls emits one HLSL declaration per field, padded with
 * float filler to a whole four-float register. PackEffectUniforms fills one Vec4 per field from
 * the op's 32-bit words in the same order, so declaration k and register k line up.
 * EffectShaderSource splices the declarations and the effect's statements into the template at its
 * two marks. No state is kept between calls.
 */
#include "weft/internal/gpu/effect_shader.h"

#include <bit>

namespace weft::gpu {
namespace {

// The places in the effect variant's text that the effect fills in.
constexpr std::string_view kDeclsMark = "WEFT_EFFECT_UNIFORMS";
constexpr std::string_view kBodyMark = "WEFT_EFFECT_BODY";

// Only the first occurrence is replaced; a template without the mark comes back unchanged rather
// than failing.
void replaceOnce(std::string& s, std::string_view mark, std::string_view with) {
  const size_t at = s.find(mark);
  if (at != std::string::npos) s.replace(at, mark.size(), with);
}

}  // namespace

std::string EffectUniformDecls(std::span<const scene::EffectUniform> fields) {
  std::string out;
  int pad = 0;
  for (const scene::EffectUniform& f : fields) {
    const std::string name(f.Name);
    // `pad` is shared across all fields, so the filler names stay unique through the whole list:
    // weft_pad0, weft_pad1, and so on.
    auto padding = [&](int n) {
      if (n == 0) return;
      out += (n == 1 ? "float" : "float" + std::to_string(n)) + " weft_pad" +
             std::to_string(pad++) + ";\n";
    };
    switch (f.Type) {
      case scene::EffectUniform::kFloat:
        out += "float " + name + ";\n";
        // A float takes one of the register's four lanes, so three lanes of filler follow it.
        padding(3);
        break;
      case scene::EffectUniform::kFloat2:
        out += "float2 " + name + ";\n";
        padding(2);
        break;
      case scene::EffectUniform::kFloat3:
        out += "float3 " + name + ";\n";
        padding(1);
        break;
      // Any type value not matched above is declared as a full register with no padding.
      default:  // kFloat4, kColor
        out += "float4 " + name + ";\n";
        break;
    }
  }
  return out;
}

void PackEffectUniforms(std::span<const scene::EffectUniform> fields,
                        std::span<const uint32_t> words, std::vector<Vec4>& out) {
  size_t next = 0;
  // Past the end of `words`, `next` still advances and 0 is returned, so every later field also
  // reads zeros.
  auto word = [&]() -> uint32_t { return next < words.size() ? words[next++] : (next++, 0u); };
  for (const scene::EffectUniform& f : fields) {
    Vec4 r{};
    if (f.Type == scene::EffectUniform::kColor) {
      const uint32_t w = word();
      // Byte c of the word, lowest first, becomes lane c scaled to 0–1: 0xff804000 gives 0,
      // 64/255, 128/255, 1.
      for (int c = 0; c < 4; c++) r[size_t(c)] = float(w >> (8 * c) & 255) / 255.f;
    } else {
      // The enumerator's value is used as the lane count; kFloat2 reads two words, as the tests
      // show. Any other type reads four.
      const int n =
          f.Type >= scene::EffectUniform::kFloat && f.Type <= scene::EffectUniform::kFloat4 ? f.Type
                                                                                            : 4;
      // bit_cast keeps the word's bits as a float rather than converting the integer. Lanes past n
      // stay 0.
      for (int c = 0; c < n; c++) r[size_t(c)] = std::bit_cast<float>(word());
    }
    out.push_back(r);
  }
}

std::string EffectShaderSource(std::string_view tmpl, const scene::Effect& e) {
  std::string s(tmpl);
  replaceOnce(s, kDeclsMark, EffectUniformDecls(e.Uniforms));
  // The statements get their own line: the template's line ends cannot end
  // a comment or directive the effect leaves open.
  replaceOnce(s, kBodyMark, "\n" + std::string(e.HLSL) + "\n");
  return s;
}

}  // namespace weft::gpu
