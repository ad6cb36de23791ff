// Runtime components that the enabled feature modes need (the WebView2
// runtime, the HEVC decoder): which are needed and how much, which are
// present, and provisioning the missing ones in order. The checks and the
// provisioning themselves belong to the platform.
#pragma once

#include <map>
#include <span>
#include <string>
#include <vector>

#include "base/context.h"
#include "internal/installer/platform.h"
#include "internal/installer/progress.h"

namespace lumio::installer {

struct ResourceRequirement {
  std::string ID;  // "webview2" or "hevc"
  std::string Name;
  bool Required = false;  // false: recommended
  std::vector<std::string> UsedBy;
  std::string Reason;

  bool operator==(const ResourceRequirement&) const = default;
};

struct ResourceInstallOutcome {
  std::string ID;
  std::string Name;
  bool Required = false;
  bool Installed = false;  // present after the attempt
  bool Already = false;    // present before; nothing was installed
  std::string Err;         // empty on success

  bool operator==(const ResourceInstallOutcome&) const = default;
};

// "webview2" first when needed, then "hevc". No (known) modes means all four.
std::vector<ResourceRequirement> RequiredResources(std::span<const std::string> modes);
// Component ID → present; components count as present without a ResourceManager.
std::map<std::string, bool> CheckResources(Platform& platform, std::span<const std::string> modes);
// One outcome per requirement, in order; a failed component never stops the rest.
std::vector<ResourceInstallOutcome> EnsureResources(const base::Context& ctx, Platform& platform,
                                                    std::span<const std::string> modes,
                                                    const ProgressFn& progress);

}  // namespace lumio::installer
