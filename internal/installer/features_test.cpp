/*
 * Table tests for feature parsing, normalisation and display formatting, plus FormatBytes at each
 * unit boundary.
 */
#include "internal/installer/features.h"

#include <gtest/gtest.h>

#include "internal/installer/format_bytes.h"

namespace lumio::installer {
namespace {

using V = std::vector<std::string>;

TEST(Features, ParseAndNormalize) {
  // Mixed case, padding, semicolons and a doubled comma all parse; two aliases of one mode
  // collapse into one entry.
  EXPECT_EQ(ParseFeatureList(" DY; bili,,Music ncm "), (V{"douyin", "bilibili", "netease"}));
  EXPECT_EQ(ParseFeatureList("abc"), V{});
  EXPECT_EQ(ParseFeatureList(""), V{});
  // The tab joins both spellings into one unknown field, so nothing survives.
  EXPECT_EQ(ParseFeatureList("hg\tdy"), V{});  // a tab is not a separator
  // The output follows table order, not input order.
  EXPECT_EQ(NormalizeFeatureIDs(V{"netease", "dy", "douyin"}), (V{"douyin", "netease"}));
  EXPECT_EQ(CanonicalFeatureID("  HongGuo "), "hongguo");
  EXPECT_EQ(CanonicalFeatureID("qq"), "");
  EXPECT_EQ(AllFeatureIDs(), (V{"douyin", "hongguo", "bilibili", "netease"}));
  EXPECT_EQ(FeatureName("bilibili"), "哔哩哔哩");
  EXPECT_EQ(FeatureName("other"), "other");
}

TEST(Features, FormatNames) {
  EXPECT_EQ(FormatFeatureNames(V{"hongguo"}), "红果短剧");
  EXPECT_EQ(FormatFeatureNames(V{"bilibili", "douyin"}), "抖音与哔哩哔哩");
  EXPECT_EQ(FormatFeatureNames(V{"netease", "hg", "dy"}), "抖音、红果短剧与网易云音乐");
  EXPECT_EQ(FormatFeatureNames(V{}), "抖音、红果短剧、哔哩哔哩与网易云音乐");
  // A selection with no known IDs falls back to all names.
  EXPECT_EQ(FormatFeatureNames(V{"unknown"}), "抖音、红果短剧、哔哩哔哩与网易云音乐");
}

TEST(FormatBytes, Table) {
  // 1023 is the last byte value and 1048575 still takes the KB branch, rounding to 1024 KB. 1536
  // and 2560 are 1.5 and 2.5 KB, and both round to 2.
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1 KB"},
      {1536, "2 KB"},  // exact half rounds to even
      {2560, "2 KB"},
      {1048575, "1024 KB"},
      {1048576, "1.0 MB"},
      {25393152, "24.2 MB"},
      {1073741824, "1.0 GB"},
      {UINT64_MAX, "17179869184.0 GB"},
  };
  // Streaming n names the failing input.
  for (const auto& [n, want] : cases) EXPECT_EQ(FormatBytes(n), want) << n;
}

}  // namespace
}  // namespace lumio::installer
