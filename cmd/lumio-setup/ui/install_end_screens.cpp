// Screens 1 and 3: the application must be closed first; the install
// finished, with the state of its runtime components.
#include <string>
#include <vector>

#include "cmd/lumio-setup/ui/artwork.h"
#include "cmd/lumio-setup/ui/controls.h"
#include "cmd/lumio-setup/ui/screens.h"
#include "internal/installer/features.h"

namespace lumio::setup {

using weft::ui::Align;
namespace ui = weft::ui;

// Both buttons act on app.uninstallMode. "Back" returns to the ready screen of the current mode.
// "Continue" starts the uninstall or install with the argument true, whereas the ready screen's
// button passes false.
void confirmCloseView(setupApp& app, Context& ctx, const setupPalette& p) {
  surfaceCard(ctx, p, "confirm-close-card", 24, 16).Children([&] {
    ctx.Key("cc-head");
    ui::Row(ctx).Gap(14).AlignItems(Align::Center).Children([&] {
      alertBadge(ctx, "cc-badge", p.warningSoft, p.warning);
      ctx.Key("cc-titles");
      ui::Column(ctx).Gap(3).Grow(1).MinWidth(0).Children([&] {
        label(ctx, "检测到 Lumio 正在运行", 17, 700, p.strong, false);
        label(ctx,
              std::string("需要关闭正在运行的 Lumio 后才能继续") +
                  (app.uninstallMode ? "卸载" : "安装") + "。",
              12.5f, 400, p.muted, false);
      });
    });
    ctx.Key("cc-actions");
    ui::Row(ctx).Gap(10).Justify(Align::End).Children([&] {
      Element back = secondaryButton(ctx, p, "cc-back", "返回").Height(38).Padding(0, 18);
      if (back.Clicked()) {
        // The screen is written under app.mu, the same mutex componentResults holds while reading
        // the outcomes.
        std::lock_guard lock(app.mu);
        app.screen = app.uninstallMode ? screenUninstallReady : screenInstallReady;
      }
      Element go = primaryButton(ctx, p, "cc-continue", "关闭 Lumio 并继续", false, accentSet(p))
                       .Height(38)
                       .Padding(0, 20);
      if (go.Clicked()) {
        if (app.uninstallMode) {
          app.startUninstall(true);
        } else {
          app.startInstall(true);
        }
      }
    });
  });
}

namespace {

// Either condition alone counts as a problem. An outcome with Installed true but a non-empty Err
// is reported, and so is one with Installed false and no Err.
bool isProblem(const installer::ResourceInstallOutcome& o) {
  return !o.Err.empty() || !o.Installed;
}

// The outcomes and the retry flag are copied under app.mu, and the view is then built from that
// snapshot without the lock. The pointers in `problems` point into the local copy, so they stay
// valid only within this call.
void componentResults(setupApp& app, Context& ctx, const setupPalette& p) {
  std::vector<installer::ResourceInstallOutcome> outcomes;
  bool retrying = false;
  {
    std::lock_guard lock(app.mu);
    outcomes = app.resourceOutcomes;
    retrying = app.retryingResources;
  }
  // With no outcomes neither "done-res-ok" nor "done-res-warn" exists in the frame.
  if (outcomes.empty()) return;
  std::vector<const installer::ResourceInstallOutcome*> problems;
  std::string good;
  for (const auto& o : outcomes) {
    if (isProblem(o)) {
      problems.push_back(&o);
    } else {
      // Successful names are joined with the ideographic enumeration comma: outcomes named A and B
      // give "A、B".
      if (!good.empty()) good += "、";
      good += o.Name;
    }
  }
  // The green row appears only when every outcome succeeded; otherwise `good` is not shown at all.
  if (problems.empty()) {
    ctx.Key("done-res-ok");
    ui::Row(ctx)
        .Padding(8, 11)
        .Radius(10)
        .Gap(7)
        .AlignItems(Align::Center)
        .Background(p.successSoft)
        .Border(1, p.success.Alpha(0.24f))
        .Children([&] {
          ui::Icon(ctx, icons().check).Size(13, 13).TextColor(p.success).Shrink(0);
          // Grow, Shrink and MinWidth(0) let the long list of names narrow with the row instead of
          // widening it.
          label(ctx, "所需运行组件已全部就绪：" + good, 11.5f, 400, p.success)
              .Grow(1)
              .Shrink(1)
              .MinWidth(0);
        });
    return;
  }
  ctx.Key("done-res-warn");
  ui::Column(ctx)
      .Padding(10, 12)
      .Radius(10)
      .Gap(6)
      .Background(p.warningSoft)
      .Border(1, p.warning.Alpha(0.3f))
      .Children([&] {
        ctx.Key("done-res-warn-head");
        ui::Row(ctx).AlignItems(Align::Center).Justify(Align::SpaceBetween).Gap(8).Children([&] {
          ctx.Key("done-res-warn-title");
          ui::Row(ctx).Gap(6).AlignItems(Align::Center).Grow(1).MinWidth(0).Children([&] {
            ui::Icon(ctx, icons().alert).Size(13, 13).TextColor(p.warning).Shrink(0);
            label(ctx, "部分运行组件未能自动安装，可在下方重试或进入「设置 → 功能模块」补装", 11.5f,
                  600, p.warning, false)
                .Grow(1)
                .Shrink(1)
                .MinWidth(0);
          });
          Element retry =
              secondaryButton(ctx, p, "done-res-retry", retrying ? "安装中…" : "重试安装组件")
                  .Height(28)
                  .Padding(0, 10);
          // While a retry runs, the button is dimmed and disabled, and its click is not even read,
          // so a second retry cannot be started from here.
          if (retrying) {
            retry.Disabled(true).Opacity(0.55f);
          } else if (retry.Clicked()) {
            app.retryResources();
          }
        });
        for (const installer::ResourceInstallOutcome* o : problems) {
          label(ctx,
                "· " + o->Name + "：" + (o->Err.empty() ? std::string("未检测到已安装") : o->Err),
                11, 400, p.muted, false);
        }
      });
}

}  // namespace

void installDoneView(setupApp& app, Context& ctx, const setupPalette& p) {
  // Refers to one of app's members rather than copying it. finalInstallDir takes precedence once
  // it is set.
  const std::string& dir = app.finalInstallDir.empty() ? app.installDir : app.finalInstallDir;
  surfaceCard(ctx, p, "done-card", 24, 18).Children([&] {
    ctx.Key("done-head");
    ui::Row(ctx).Gap(16).AlignItems(Align::Center).Children([&] {
      celebrationBadge(ctx, p, "done-badge", app.screenEnteredAt, true);
      ctx.Key("done-titles");
      ui::Column(ctx).Gap(4).Grow(1).MinWidth(0).Children([&] {
        label(ctx, "Lumio 安装完成", 20, 700, p.strong, false);
        // Read on every frame, so the enabled list follows the current selection.
        const std::vector<std::string> selected = app.selectedFeatures();
        label(ctx,
              "已启用 " + installer::FormatFeatureNames(selected) +
                  "。后续可在应用内「设置 → 功能模块」随时新增或调整。",
              12.5f, 400, p.muted, false);
      });
    });
    insetValue(ctx, p, "done-path-box", "安装位置", dir);
    componentResults(app, ctx, p);
    ctx.Key("done-actions");
    ui::Row(ctx).Gap(10).Children([&] {
      Element launch =
          primaryButton(ctx, p, "done-launch", "立即启动 Lumio", true, accentSet(p)).Grow(1);
      // The two buttons leave in different ways: launchAndQuit for the wide primary button, quit
      // for the fixed-width secondary one.
      if (launch.Clicked()) app.launchAndQuit();
      Element close = secondaryButton(ctx, p, "done-close", "完成").Height(44).Padding(0, 22);
      if (close.Clicked()) app.quit();
    });
  });
}

}  // namespace lumio::setup
