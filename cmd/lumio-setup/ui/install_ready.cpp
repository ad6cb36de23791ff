// Screen 0: directory, options and features before installing, with the
// runtime components the chosen features need.
#include <string>
#include <vector>

#include "cmd/lumio-setup/ui/artwork.h"
#include "cmd/lumio-setup/ui/controls.h"
#include "cmd/lumio-setup/ui/motion.h"
#include "cmd/lumio-setup/ui/screens.h"
#include "internal/installer/format_bytes.h"
#include "internal/installer/resources.h"

namespace lumio::setup {

using weft::ui::Align;
using weft::ui::Transparent;
namespace ui = weft::ui;

// Built once on first use. featurePicker lays the cards out two per row and reads index first+1,
// so the count must stay even.
const std::array<featureCard, 4>& featureCards() {
  static const std::array<featureCard, 4> cards = {{
      {"douyin", "抖音", "短视频、直播与弹幕", ui::Hex("#fe2c55")},
      {"hongguo", "红果短剧", "免费短剧与漫剧追剧", ui::Hex("#ff4d3d")},
      {"bilibili", "哔哩哔哩", "视频、番剧与直播", ui::Hex("#fb7299")},
      {"netease", "网易云音乐", "歌单、排行与双语歌词", ui::Hex("#ec4141")},
  }};
  return cards;
}

namespace {

// An id that is missing from enabledFeatures is off, just like one mapped to false.
bool enabled(const setupApp& app, std::string_view id) {
  auto it = app.enabledFeatures.find(std::string(id));
  return it != app.enabledFeatures.end() && it->second;
}

void featureCardView(setupApp& app, Context& ctx, const setupPalette& p, const featureCard& f) {
  // `on` is read before the click is handled below, so a click changes the colours and check mark
  // only from the next build.
  const bool on = enabled(app, f.id);
  const std::string id(f.id);
  ctx.Key("feat-" + id);
  Element b = ui::ButtonBase(ctx)
                  .Role(ui::Role::Checkbox)
                  .Checked(on)
                  .Label(f.name)
                  .Grow(1)
                  .MinWidth(0)
                  .Height(44)
                  .Padding(0, 11)
                  .Radius(11)
                  .AlignItems(Align::Center)
                  .Gap(9)
                  .FocusRing(false);
  if (b.Clicked()) app.toggleFeature(f.id);
  const bool hovered = b.Hovered();
  Color bg, bd;
  if (on) {
    // Brand-tinted when on: alpha 0.15 when hovered, otherwise 0.10 on a dark palette and 0.07 on
    // a light one.
    bg = f.brand.Alpha(hovered ? 0.15f : (p.dark ? 0.10f : 0.07f));
    bd = f.brand.Alpha(0.38f);
  } else {
    bg = hovered ? p.hover : p.cardAlt;
    bd = p.border;
  }
  // The "bg" and "bd" animation names are scoped to this button, so the four cards animate
  // independently.
  b.Background(b.AnimateColor("bg", bg, motion::colour()));
  b.Border(1, b.AnimateColor("bd", bd, motion::colour()));
  b.Children([&] {
    ctx.Key("feat-dot-" + id);
    // A radius far beyond half of the 8 px size rounds the dot into a full circle.
    ui::Box(ctx).Size(8, 8).Radius(999).Background(on ? f.brand : p.faint).Shrink(0);
    ctx.Key("feat-text-" + id);
    ui::Column(ctx).Grow(1).MinWidth(0).Gap(1).Children([&] {
      label(ctx, f.name, 12.5f, 600, on ? p.strong : p.muted);
      label(ctx, f.blurb, 10.5f, 400, p.faint);
    });
    ctx.Key("feat-chk-" + id);
    Element chk = ui::Box(ctx).Size(16, 16).Radius(5).Center().Shrink(0);
    chk.Background(chk.AnimateColor("bg", on ? f.brand : p.inputBg, motion::colour()));
    // A checked box shows the brand fill with a white check mark. An unchecked one shows the input
    // colour with a border instead.
    if (on) {
      chk.Children([&] { ui::Icon(ctx, icons().check).Size(11, 11).TextColor(kWhite); });
    } else {
      chk.Border(1.2f, p.inputBorder);
    }
  });
}

// The disk line under the directory: what the install takes and what the
// target volume has free; empty when neither is known.
std::string diskLine(const setupApp& app) {
  // The parts are joined by a spaced middle dot. With both known the line reads "预计占用 X  ·  目标磁盘可用
  // Y". With no bundle and a zero size, only the free-space part appears.
  std::vector<std::string> parts;
  if (app.bundle && app.bundle->Meta.InstalledSize > 0)
    parts.push_back("预计占用 " + installer::FormatBytes(app.bundle->Meta.InstalledSize));
  if (app.freeBytesOK) parts.push_back("目标磁盘可用 " + installer::FormatBytes(app.freeBytes));
  std::string line;
  for (const std::string& s : parts) {
    if (!line.empty()) line += "  ·  ";
    line += s;
  }
  return line;
}

void customPanel(setupApp& app, Context& ctx, const setupPalette& p) {
  // Enter and Exit are the same motion, so the panel slides 6 px up, fades out and collapses its
  // height both when it opens and when it closes.
  ui::ElementTransition t;
  t.Animation = motion::panel();
  t.Enter = ui::Motion{.Y = -6, .Opacity = 0, .Collapse = true};
  t.Exit = t.Enter;
  ctx.Key("custom-panel");
  ui::Column(ctx).Gap(12).Transition(t).Children([&] {
    ctx.Key("custom-sep");
    ui::Box(ctx).Height(1).Background(p.border);
    ctx.Key("dir-section");
    ui::Column(ctx).Gap(6).Children([&] {
      ctx.Key("dir-row");
      ui::Row(ctx).Gap(8).AlignItems(Align::Center).Children([&] {
        // Focus only changes the input box's border colour, from inputBorder to inputFocus.
        const bool focused = ctx.Focused(app.dirInput);
        ctx.Key("dir-input-box");
        ui::Row(ctx)
            .Grow(1)
            .Height(34)
            .Padding(0, 10)
            .Radius(9)
            .AlignItems(Align::Center)
            .Background(p.inputBg)
            .Border(1, focused ? p.inputFocus : p.inputBorder)
            .Children([&] {
              ctx.Key("install-dir-input");
              // Typing writes app.installDir directly, and a change refreshes the free space so
              // the disk line follows the edited path.
              Element in = ui::TextInputBase(ctx, &app.installDir)
                               .Bind(&app.dirInput)
                               .Grow(1)
                               .MinWidth(0)
                               .FontSize(12.5f)
                               .TextColor(p.text)
                               .Placeholder("输入或选择安装目录")
                               .PlaceholderColor(p.faint)
                               .Label("安装目录");
              if (in.Changed()) app.refreshDiskSpace();
            });
        Element browse = secondaryButton(ctx, p, "browse-dir", "浏览…").Height(34).Padding(0, 14);
        if (browse.Clicked()) app.browseDir();
      });
      const std::string disk = diskLine(app);
      if (!disk.empty()) label(ctx, disk, 11.5f, 400, p.faint);
    });
    ctx.Key("options-row");
    ui::Row(ctx).Gap(18).AlignItems(Align::Center).Children([&] {
      optionCheck(ctx, p, "opt-desktop", "创建桌面快捷方式", &app.desktopShortcut);
      optionCheck(ctx, p, "opt-startmenu", "开始菜单快捷方式", &app.startMenuShortcut);
    });
  });
}

void customToggle(setupApp& app, Context& ctx, const setupPalette& p) {
  ctx.Key("toggle-custom");
  // The button keeps the same fixed label in both states; only the visible chevron and the summary
  // change.
  Element b = ui::ButtonBase(ctx)
                  .Height(34)
                  .Padding(0, 8)
                  .Radius(9)
                  .AlignItems(Align::Center)
                  .Justify(Align::SpaceBetween)
                  .FocusRing(false)
                  .Label("自定义安装选项");
  if (b.Clicked()) app.customOpen = !app.customOpen;
  b.Background(b.AnimateColor("bg", b.Hovered() ? p.hover : Transparent, motion::colour()));
  // Returns the rotation reached so far, easing between 0 and 180 degrees as customOpen flips.
  const float chev = b.AnimateTo("chev-rot", app.customOpen ? 180.0f : 0.0f, motion::panel());
  b.Children([&] {
    ctx.Key("custom-left");
    ui::Row(ctx).AlignItems(Align::Center).Gap(7).Grow(1).MinWidth(0).Children([&] {
      ui::Icon(ctx, icons().folder).Size(14, 14).TextColor(p.muted).Shrink(0);
      label(ctx, "自定义安装选项", 12.5f, 500, p.text);
      // The directory summary appears only while the panel is closed, where it can shrink to any
      // width beside the fixed label.
      if (!app.customOpen)
        label(ctx, "· " + app.installDir, 11.5f, 400, p.faint).Grow(1).Shrink(1).MinWidth(0);
    });
    ui::Icon(ctx, icons().chevronDown).Size(14, 14).TextColor(p.muted).Shrink(0).Rotate(chev);
  });
}

}  // namespace

void featurePicker(setupApp& app, Context& ctx, const setupPalette& p) {
  ctx.Key("feature-picker");
  ui::Column(ctx).Gap(6).Children([&] {
    ctx.Key("feature-picker-head");
    ui::Row(ctx).AlignItems(Align::Center).Justify(Align::SpaceBetween).Padding(0, 2).Children([&] {
      label(ctx, "选择要安装的功能", 12.5f, 600, p.strong);
      // Keyed so that scripts driving the window can read it.
      ctx.Key("feature-status");
      // A non-empty featureHint replaces the count under the same "feature-status" key. With two
      // of the four cards selected, the count reads "已选 2/4 项 · 后续可随时增减".
      if (!app.featureHint.empty()) {
        label(ctx, app.featureHint, 11.5f, 500, p.warning);
      } else {
        const std::string count = "已选 " + std::to_string(app.selectedFeatures().size()) + "/" +
                                  std::to_string(featureCards().size()) + " 项 · 后续可随时增减";
        label(ctx, count, 11.5f, 400, p.faint);
      }
    });
    // Rows are keyed by their first index: "feat-row-0" holds cards 0 and 1, and "feat-row-2"
    // holds cards 2 and 3.
    for (size_t first = 0; first < featureCards().size(); first += 2) {
      ctx.Key("feat-row-" + std::to_string(first));
      ui::Row(ctx).Gap(8).Children([&] {
        featureCardView(app, ctx, p, featureCards()[first]);
        featureCardView(app, ctx, p, featureCards()[first + 1]);
      });
    }
  });
}

void resourcePreflight(setupApp& app, Context& ctx, const setupPalette& p) {
  const std::vector<std::string> selected = app.selectedFeatures();
  const std::vector<installer::ResourceRequirement> reqs = installer::RequiredResources(selected);
  // A resource that is missing from resourceInstalled counts as missing, the same as one mapped to
  // false.
  auto present = [&](const std::string& id) {
    auto it = app.resourceInstalled.find(id);
    return it != app.resourceInstalled.end() && it->second;
  };
  // No requirements for the current selection means a green row under "res-none" and no list.
  if (reqs.empty()) {
    ctx.Key("res-none");
    ui::Row(ctx)
        .Padding(7, 10)
        .Radius(10)
        .Gap(7)
        .AlignItems(Align::Center)
        .Background(p.successSoft)
        .Border(1, p.success.Alpha(0.22f))
        .Children([&] {
          ui::Icon(ctx, icons().check).Size(12, 12).TextColor(p.success).Shrink(0);
          label(ctx, "当前所选功能无需额外系统组件，可直接轻量安装使用", 11.5f, 400, p.success);
        });
    return;
  }
  int missing = 0;
  // Example: three requirements with one present give missing = 2. The box then turns to the
  // warning colours and its head reads "缺少 2 项 …".
  for (const auto& r : reqs) missing += present(r.ID) ? 0 : 1;
  ctx.Key("res-preflight");
  ui::Column(ctx)
      .Padding(8, 11)
      .Radius(10)
      .Gap(5)
      .Background(missing > 0 ? p.warningSoft : p.cardAlt)
      .Border(1, missing > 0 ? p.warning.Alpha(0.28f) : p.border)
      .Children([&] {
        ctx.Key("res-preflight-head");
        ui::Row(ctx).AlignItems(Align::Center).Justify(Align::SpaceBetween).Children([&] {
          label(ctx, "所需运行组件", 11.5f, 600, p.text);
          if (missing > 0) {
            label(ctx, "缺少 " + std::to_string(missing) + " 项 · 安装时将自动下载并安装", 11, 500,
                  p.warning);
          } else {
            label(ctx, "本机已全部就绪", 11, 500, p.success);
          }
        });
        for (const installer::ResourceRequirement& r : reqs) {
          const bool ok = present(r.ID);
          ctx.Key("res-item-" + r.ID);
          ui::Row(ctx).Gap(6).AlignItems(Align::Center).Children([&] {
            if (ok) {
              ui::Icon(ctx, icons().check).Size(11, 11).TextColor(p.success).Shrink(0);
            } else {
              // Only a missing resource gets a keyed dot; a present one gets an unkeyed check
              // icon.
              ctx.Key("res-dot-" + r.ID);
              ui::Box(ctx).Size(6, 6).Radius(999).Background(p.warning).Shrink(0);
            }
            label(ctx, r.Name, 11.5f, 500, p.text);
            // Only the reason can narrow; the status text is kept from shrinking so that "已就绪" or
            // "将自动安装" always stays visible.
            label(ctx, "· " + r.Reason, 11, 400, p.muted).Grow(1).Shrink(1).MinWidth(0);
            label(ctx, ok ? "已就绪" : "将自动安装", 11, 600, ok ? p.success : p.warning).Shrink(0);
          });
        }
      });
}

// Refreshes the disk space on every build, then lays out from top to bottom. The header comes
// first, then the upgrade banner when an install exists, then the card with the picker, the
// component check, the start button and the options toggle and panel. The footer comes last, but
// only while the panel is closed.
void installReadyView(setupApp& app, Context& ctx, const setupPalette& p) {
  app.refreshDiskSpace();
  app.heroHeader(ctx, p, "Lumio", "原生桌面影音客户端 · 按需选择功能，安装后可随时增减");
  if (app.existing.Found) {
    // An empty version falls back to a message without a version number.
    const std::string msg =
        app.existing.Version.empty()
            ? std::string("检测到本机已安装 Lumio，将自动保留配置并覆盖升级")
            : "检测到已安装 Lumio v" + app.existing.Version + "，将自动保留配置并升级";
    ctx.Key("upgrade-banner");
    ui::Row(ctx)
        .Padding(9, 12)
        .Radius(11)
        .Gap(8)
        .AlignItems(Align::Center)
        .Background(p.accentSoft)
        .Border(1, p.accent.Alpha(0.24f))
        .Children([&] {
          ui::Icon(ctx, icons().sparkle).Size(14, 14).TextColor(p.accent).Shrink(0);
          ctx.Key("upgrade-message");
          label(ctx, msg, 12, 400, p.text).Grow(1).Shrink(1).MinWidth(0);
        });
  }
  surfaceCard(ctx, p, "install-card", 15, 10).Children([&] {
    featurePicker(app, ctx, p);
    resourcePreflight(app, ctx, p);
    Element go = primaryButton(ctx, p, "start-install",
                               app.existing.Found ? "立即升级" : "立即安装", true, accentSet(p));
    // Passes false, whereas the confirm-close screen starts the install with true.
    if (go.Clicked()) app.startInstall(false);
    customToggle(app, ctx, p);
    if (app.customOpen) customPanel(app, ctx, p);
  });
  // The window has a fixed height, and the upgrade banner with the open
  // panel leaves no room for the hints below the card: they step aside while
  // the panel is open.
  if (app.customOpen) return;
  ctx.Key("footer-hint");
  ui::Row(ctx).Justify(Align::SpaceBetween).AlignItems(Align::Center).Padding(0, 4).Children([&] {
    label(ctx, "仅安装到当前用户目录，无需管理员权限", 11.5f, 400, p.faint);
    label(ctx, "安装后可在「设置 → 功能模块」随时增减", 11.5f, 400, p.faint);
  });
}

}  // namespace lumio::setup
