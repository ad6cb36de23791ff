/*
 * Tests resource selection and provisioning against fake platforms. It covers the requirement
 * table for each mode set and the presence map with and without a ResourceManager. It also covers
 * progress fractions, failures carried per component, and the fallbacks for the WebView2-only
 * interface and a plain platform.
 */
#include "internal/installer/resources.h"

#include <gtest/gtest.h>

#include "internal/installer/fake_platform.h"

namespace lumio::installer {
namespace {

using testing::FakePlatform;
using testing::FakeResourcePlatform;
using testing::FakeWebView2Platform;
using List = std::vector<std::string>;

TEST(RequiredResources, FollowTheEnabledModes) {
  const ResourceRequirement wv2 = {
      "webview2", "WebView2 运行时", true, {"douyin"}, "抖音登录与互动必需"};
  // "hg" normalizes to hongguo, "bilibili" with "hongguo" lists hongguo first, and netease needs
  // nothing. Empty and unknown modes both mean every feature.
  struct Case {
    List modes;
    std::vector<ResourceRequirement> want;
  } cases[] = {
      {{"douyin"}, {wv2, {"hevc", "HEVC 视频扩展", false, {"douyin"}, "高清 1080P/4K 硬解推荐"}}},
      {{"hg"}, {{"hevc", "HEVC 视频扩展", true, {"hongguo"}, "红果短剧播放必需"}}},
      {{"bilibili", "hongguo"},
       {{"hevc",
         "HEVC 视频扩展",
         true,
         {"hongguo", "bilibili"},
         "红果短剧播放必需，抖音/B站高清硬解"}}},
      {{"netease"}, {}},
      {{},
       {wv2,
        {"hevc",
         "HEVC 视频扩展",
         true,
         {"hongguo", "douyin", "bilibili"},
         "红果短剧播放必需，抖音/B站高清硬解"}}},
      {{"unknown"},
       {wv2,
        {"hevc",
         "HEVC 视频扩展",
         true,
         {"hongguo", "douyin", "bilibili"},
         "红果短剧播放必需，抖音/B站高清硬解"}}},
  };
  for (const auto& c : cases) {
    // The modes are printed with a failure so that the failing case can be told apart.
    EXPECT_EQ(RequiredResources(c.modes), c.want) << ::testing::PrintToString(c.modes);
  }
}

TEST(CheckResources, AsksTheResourceManagerOrAssumesPresent) {
  FakeResourcePlatform rm;
  // The fake answers CheckResource from this map.
  rm.present = {{"webview2", false}, {"hevc", true}};
  EXPECT_EQ(CheckResources(rm, List{"douyin"}),
            (std::map<std::string, bool>{{"webview2", false}, {"hevc", true}}));
  FakePlatform plain;
  // The plain fake has no ResourceManager, so both components are reported present.
  EXPECT_EQ(CheckResources(plain, List{"douyin"}),
            (std::map<std::string, bool>{{"webview2", true}, {"hevc", true}}));
}

TEST(EnsureResources, ReportsProgressPerComponentAndCarriesFailures) {
  FakeResourcePlatform rm;
  rm.present = {{"webview2", true}, {"hevc", false}};
  // webview2 is already present and yields Installed and Already. hevc fails, and its outcome
  // carries the error message instead.
  rm.ensureErr["hevc"] = base::Error::New("media: download failed");
  // Each EnsureResource call emits "step" as a detail line, which lands at the midpoint of that
  // component's slice.
  rm.detailLines = {"step"};
  std::vector<Progress> seen;
  auto out = EnsureResources(base::Context::Background(), rm, List{"douyin"},
                             [&](const Progress& p) { seen.push_back(p); });
  EXPECT_EQ(out, (std::vector<ResourceInstallOutcome>{
                     {"webview2", "WebView2 运行时", true, true, true, ""},
                     {"hevc", "HEVC 视频扩展", false, false, false, "media: download failed"}}));
  // Two components make slices of 0.5: starts at 0 and 0.5, detail lines at 0.25 and 0.75.
  std::vector<Progress> want = {
      {0.0f, "正在配置 WebView2 运行时…", "抖音登录与互动必需"},
      {0.25f, "正在配置 WebView2 运行时…", "step"},
      {0.5f, "正在配置 HEVC 视频扩展…", "高清 1080P/4K 硬解推荐"},
      {0.75f, "正在配置 HEVC 视频扩展…", "step"},
  };
  EXPECT_EQ(seen, want);
}

TEST(EnsureResources, WithoutTheOptionalInterfaces) {
  FakePlatform plain;
  // Empty modes mean both components, and without any interface both count as present.
  auto out = EnsureResources(base::Context::Background(), plain, List{}, nullptr);
  ASSERT_EQ(out.size(), 2u);
  for (auto& o : out) EXPECT_TRUE(o.Installed && o.Already && o.Err.empty()) << o.ID;

  // The older WebView2-only interface provisions webview2 and nothing else.
  FakeWebView2Platform wv2;
  wv2.ensureErr = base::Error::New("bootstrapper failed");
  // webview2 goes through the WebView2-only interface and fails. hevc falls through to the branch
  // that treats it as present.
  out = EnsureResources(base::Context::Background(), wv2, List{"douyin"}, nullptr);
  EXPECT_EQ(out, (std::vector<ResourceInstallOutcome>{
                     {"webview2", "WebView2 运行时", true, false, false, "bootstrapper failed"},
                     {"hevc", "HEVC 视频扩展", false, true, true, ""}}));
  // The WebView2-only interface is called exactly once, for webview2 alone.
  EXPECT_EQ(wv2.Count("EnsureWebView2Runtime"), 1u);

  std::vector<Progress> seen;
  // netease needs no component, so there is no outcome and progress is never called.
  EXPECT_TRUE(
      EnsureResources(base::Context::Background(), plain, List{"netease"}, [&](const Progress& p) {
        seen.push_back(p);
      }).empty());
  EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace lumio::installer
