// The packed shader variants: each one expands to one whole, fully
// preprocessed shader, and each class gets its own text.
#include "weft/internal/gpu/shader_source.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "weft/internal/gpu/batch.h"

namespace weft::gpu {
namespace {

size_t count(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) n++;
  return n;
}

TEST(ShaderSourceTest, EveryVariantIsOneWholePreprocessedShader) {
  const std::string_view general = ShaderVariant(kClassGeneral, false);
  const std::string_view firstLine = general.substr(0, general.find('\n'));
  ASSERT_FALSE(firstLine.empty());
  for (int cls = 0; cls < kClassCount; cls++) {
    for (bool continuous : {false, true}) {
      SCOPED_TRACE(testing::Message() << "class " << cls << ", continuous " << continuous);
      const std::string_view text = ShaderVariant(uint8_t(cls), continuous);
      // A variant cut at the wrong offset would start or end inside another.
      EXPECT_TRUE(text.starts_with(firstLine));
      EXPECT_EQ(count(text, "VSMain("), 1u);
      EXPECT_EQ(count(text, "PSMain("), 1u);
      EXPECT_EQ(text.find_last_not_of(" \n"), text.rfind('}'));
      // Everything the preprocessor should have removed is gone.
      EXPECT_EQ(count(text, "\n#"), 0u);
      EXPECT_EQ(count(text, "HAS_"), 0u);
      EXPECT_EQ(count(text, "BOXCOV"), 0u);
    }
  }
}

TEST(ShaderSourceTest, EachClassAndCornerStyleHasItsOwnText) {
  std::set<std::string> texts;
  for (int cls = 0; cls < kClassCount; cls++)
    for (bool continuous : {false, true}) texts.emplace(ShaderVariant(uint8_t(cls), continuous));
  EXPECT_EQ(texts.size(), size_t(kClassCount) * 2);
}

TEST(ShaderSourceTest, AnUnknownClassGetsTheGeneralShader) {
  EXPECT_EQ(ShaderVariant(kClassCount, true).data(), ShaderVariant(kClassGeneral, true).data());
  EXPECT_EQ(ShaderVariant(255, false).data(), ShaderVariant(kClassGeneral, false).data());
}

}  // namespace
}  // namespace weft::gpu
