/*
 * Turns the enabled feature modes into the runtime components they need, reports whether each is
 * present, and provisions them one after another. RequiredResources decides the list and its
 * order. CheckResources and EnsureResources both build on it and look for optional platform
 * interfaces through dynamic_cast. When the platform offers no such interface, a component is
 * treated as already present.
 */
#include "internal/installer/resources.h"

#include <algorithm>

#include "internal/installer/features.h"

namespace lumio::installer {

std::vector<ResourceRequirement> RequiredResources(std::span<const std::string> modes) {
  std::vector<std::string> ids = NormalizeFeatureIDs(modes);
  // Modes that normalize to nothing, whether none were given or all were unknown, fall back to
  // every feature. For example, {"unknown"} yields both webview2 and hevc.
  if (ids.empty()) ids = AllFeatureIDs();
  auto has = [&](std::string_view id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  };

  std::vector<ResourceRequirement> out;
  if (has("douyin")) {
    out.push_back({"webview2", "WebView2 运行时", true, {"douyin"}, "抖音登录与互动必需"});
  }
  std::vector<std::string> hevcUsers;
  // The fixed loop order keeps UsedBy as hongguo, douyin, bilibili whatever the input order. For
  // example, {"bilibili", "hongguo"} gives {"hongguo", "bilibili"}.
  for (const char* id : {"hongguo", "douyin", "bilibili"}) {
    if (has(id)) hevcUsers.emplace_back(id);
  }
  if (!hevcUsers.empty()) {
    const bool hongguo = has("hongguo");
    // hevc is required only when hongguo is enabled. The reason has three forms: a recommendation
    // without hongguo, hongguo alone, and hongguo together with others.
    std::string reason = !hongguo                ? "高清 1080P/4K 硬解推荐"
                         : hevcUsers.size() == 1 ? "红果短剧播放必需"
                                                 : "红果短剧播放必需，抖音/B站高清硬解";
    out.push_back({"hevc", "HEVC 视频扩展", hongguo, std::move(hevcUsers), std::move(reason)});
  }
  return out;
}

std::map<std::string, bool> CheckResources(Platform& platform, std::span<const std::string> modes) {
  auto* rm = dynamic_cast<ResourceManager*>(&platform);
  std::map<std::string, bool> out;
  for (const auto& req : RequiredResources(modes)) {
    out[req.ID] = rm ? rm->CheckResource(req.ID) : true;
  }
  return out;
}

std::vector<ResourceInstallOutcome> EnsureResources(const base::Context& ctx, Platform& platform,
                                                    std::span<const std::string> modes,
                                                    const ProgressFn& progress) {
  const auto reqs = RequiredResources(modes);
  auto* rm = dynamic_cast<ResourceManager*>(&platform);
  auto* wv2 = dynamic_cast<webView2Ensurer*>(&platform);
  std::vector<ResourceInstallOutcome> out;
  // The loop body never runs for an empty list, so dividing by n never happens with n = 0.
  const auto n = static_cast<float>(reqs.size());
  for (size_t j = 0; j < reqs.size(); ++j) {
    const ResourceRequirement& req = reqs[j];
    const std::string stage = "正在配置 " + req.Name + "…";
    // Each component gets a slice of 1/n. Its start is reported at j/n and its detail lines at the
    // slice's midpoint, so two components give 0, 0.25, 0.5 and 0.75.
    const float base = static_cast<float>(j) / n;
    if (progress) progress(Progress{base, stage, req.Reason});
    // The lambda captures `base`, `stage` and `progress` by reference. It is only valid while this
    // iteration's Ensure call runs.
    DetailFn detail = [&](std::string_view line) {
      if (progress) progress(Progress{base + 0.5f / n, stage, std::string(line)});
    };

    ResourceInstallOutcome o{req.ID, req.Name, req.Required};
    if (rm) {
      auto r = rm->EnsureResource(ctx, req.ID, detail);
      if (r) {
        o.Installed = true;
        // The value in the result tells whether the component was there before the call.
        o.Already = *r;
      } else {
        o.Err = r.error().Message();
      }
    } else if (req.ID == "webview2" && wv2) {
      if (auto st = wv2->EnsureWebView2Runtime(ctx, detail); st) {
        o.Installed = true;
      } else {
        o.Err = st.error().Message();
      }
    } else {
      // With no interface that can provision this component, it counts as both installed and
      // already present.
      o.Installed = o.Already = true;
    }
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace lumio::installer
