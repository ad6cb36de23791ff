// Effect shaders: how uniform words become constant-buffer registers and
// declarations, and how an effect's statements are placed in the template.
#include "weft/internal/gpu/effect_shader.h"

#include <gtest/gtest.h>

#include <bit>

#include "weft/internal/gpu/shader_source.h"

namespace weft::gpu {
namespace {

using U = scene::EffectUniform;

// Each case checks the packed registers and the declarations for the same fields, so the two
// layouts are tested in step.
TEST(EffectShaderTest, FieldsTakeTheirWordsAndOneRegisterEach) {
  // These are the raw bit patterns of 1.0 and 2.0, the form in which words reach
  // PackEffectUniforms.
  const uint32_t one = std::bit_cast<uint32_t>(1.f), two = std::bit_cast<uint32_t>(2.f);
  struct Case {
    const char* name;
    std::vector<U> fields;
    std::vector<uint32_t> words;
    std::vector<Vec4> regs;
    std::string decls;
  };
  // In "vectors", nine words split 2 + 3 + 4 across A, B and C. In "missing words read 0", A's
  // second lane and all of B fall past the single word and read 0.
  const std::vector<Case> cases = {
      {"float", {{"A", U::kFloat}}, {two}, {{2, 0, 0, 0}}, "float A;\nfloat3 weft_pad0;\n"},
      {"vectors",
       {{"A", U::kFloat2}, {"B", U::kFloat3}, {"C", U::kFloat4}},
       {one, two, two, one, one, two, two, two, one},
       {{1, 2, 0, 0}, {2, 1, 1, 0}, {2, 2, 2, 1}},
       "float2 A;\nfloat2 weft_pad0;\nfloat3 B;\nfloat weft_pad1;\nfloat4 C;\n"},
      {"colour",
       {{"C", U::kColor}},
       {0xff804000u},
       {{0, 64 / 255.f, 128 / 255.f, 1}},
       "float4 C;\n"},
      {"missing words read 0",
       {{"A", U::kFloat2}, {"B", U::kColor}},
       {one},
       {{1, 0, 0, 0}, {}},
       "float2 A;\nfloat2 weft_pad0;\nfloat4 B;\n"},
  };
  for (const Case& c : cases) {
    std::vector<Vec4> regs;
    PackEffectUniforms(c.fields, c.words, regs);
    EXPECT_EQ(regs, c.regs) << c.name;
    EXPECT_EQ(EffectUniformDecls(c.fields), c.decls) << c.name;
  }
}

TEST(EffectShaderTest, TheEffectFillsTheTemplatesPlaces) {
  const std::string_view tmpl = EffectShaderTemplate();
  // One template serves both effect and backdrop passes, so every entry point must be present in
  // it.
  for (const char* entry : {"VSMain(", "PSMain(", "VSPass(", "PSDown(", "PSBlur("})
    EXPECT_NE(tmpl.find(entry), std::string_view::npos) << entry;
  const U fields[] = {{"Tint", U::kColor}};
  // The single colour field Tint is declared before the statement that uses it.
  const scene::Effect fx{"tint", false, nullptr, "color = Tint * 0.5;", fields};
  const std::string src = EffectShaderSource(tmpl, fx);
  // No mark left over means both places were filled.
  EXPECT_EQ(src.find("WEFT_EFFECT"), std::string::npos);
  EXPECT_NE(src.find("float4 Tint;"), std::string::npos);
  EXPECT_NE(src.find("color = Tint * 0.5;"), std::string::npos);
  // The other variants know nothing of effects.
  EXPECT_EQ(ShaderVariant(kClassGeneral, true).find("WEFT_EFFECT"), std::string_view::npos);
}

}  // namespace
}  // namespace weft::gpu
