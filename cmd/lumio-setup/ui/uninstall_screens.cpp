// Screens 4, 6 and 7: ready to uninstall, uninstalled, and an install or
// uninstall that failed.
#include "cmd/lumio-setup/ui/artwork.h"
#include "cmd/lumio-setup/ui/controls.h"
#include "cmd/lumio-setup/ui/screens.h"

namespace lumio::setup {

using weft::ui::Align;
namespace ui = weft::ui;

// Ready-to-uninstall form: the header, a card that shows app.installDir, a switch bound straight
// to app.removeUserData, and the cancel and confirm buttons. Confirm calls startUninstall(false)
// and cancel calls quit.
void uninstallReadyView(setupApp& app, Context& ctx, const setupPalette& p) {
  app.heroHeader(ctx, p, "卸载 Lumio", "将从当前计算机移除 Lumio 及其快捷方式");
  surfaceCard(ctx, p, "uninst-card", 18, 14).Children([&] {
    insetValue(ctx, p, "uninst-dir", "安装目录", app.installDir);
    ctx.Key("uninst-userdata-row");
    ui::Row(ctx)
        .Padding(10, 12)
        .Radius(11)
        .Gap(10)
        .AlignItems(Align::Center)
        .Background(p.cardAlt)
        .Border(1, p.border)
        .Children([&] {
          // The text column grows and may shrink to zero width, so long captions give way and the
          // switch keeps its size at the row's end.
          ctx.Key("uu-text");
          ui::Column(ctx).Grow(1).MinWidth(0).Gap(2).Children([&] {
            label(ctx, "同时清除本机设置与缓存数据", 13, 500, p.text, false);
            label(ctx, "不勾选则保留偏好与登录状态，重装后可自动恢复", 11.5f, 400, p.faint, false);
          });
          ctx.Key("opt-userdata");
          // The switch writes app.removeUserData through the pointer when toggled; it carries the
          // row's title as its own label.
          ui::Switch(ctx, &app.removeUserData).Label("同时清除本机设置与缓存数据");
        });
    ctx.Key("uninst-actions");
    ui::Row(ctx).Gap(10).Children([&] {
      // Clicks are read while the button is built, so the handler runs during this view pass.
      Element cancel = secondaryButton(ctx, p, "uninst-cancel", "取消").Height(44).Padding(0, 22);
      if (cancel.Clicked()) app.quit();
      // dangerSet gives the confirm button the danger colours, and Grow(1) lets it take the width
      // the cancel button leaves.
      Element go = primaryButton(ctx, p, "uninst-confirm", "确认卸载", false, dangerSet(p)).Grow(1);
      if (go.Clicked()) app.startUninstall(false);
    });
  });
}

void uninstallDoneView(setupApp& app, Context& ctx, const setupPalette& p) {
  surfaceCard(ctx, p, "uninst-done-card", 24, 18).Children([&] {
    ctx.Key("ud-head");
    ui::Row(ctx).Gap(16).AlignItems(Align::Center).Children([&] {
      // The badge animates from app.screenEnteredAt, which view() resets on the first frame that
      // shows this screen.
      celebrationBadge(ctx, p, "ud-badge", app.screenEnteredAt, false);
      ctx.Key("ud-titles");
      ui::Column(ctx).Gap(3).Grow(1).MinWidth(0).Children([&] {
        label(ctx, "已卸载 Lumio", 19, 700, p.strong, false);
        label(ctx, "应用文件、快捷方式及系统卸载项已清理完成。", 12.5f, 400, p.muted, false);
      });
    });
    Element close = primaryButton(ctx, p, "ud-close", "完成", false, accentSet(p));
    if (close.Clicked()) app.quit();
  });
}

// One error screen for both modes: uninstallMode picks the title, the message can be selected, and
// retry returns to the ready screen of the same mode.
void errorView(setupApp& app, Context& ctx, const setupPalette& p, const std::string& errMsg) {
  surfaceCard(ctx, p, "err-card", 24, 16).Children([&] {
    ctx.Key("err-head");
    ui::Row(ctx).Gap(14).AlignItems(Align::Center).Children([&] {
      alertBadge(ctx, "err-badge", p.dangerSoft, p.danger);
      ctx.Key("err-titles");
      ui::Column(ctx).Gap(3).Grow(1).MinWidth(0).Children([&] {
        label(ctx, app.uninstallMode ? "卸载未能完成" : "安装未能完成", 18, 700, p.strong, false);
        label(ctx, "请查看下方原因后重试。", 12.5f, 400, p.muted, false);
      });
    });
    ctx.Key("err-detail");
    ui::Box(ctx).Padding(10, 12).Radius(11).Background(p.cardAlt).Border(1, p.border).Children([&] {
      ctx.Key("err-message");
      label(ctx, errMsg, 12, 400, p.danger, false).Selectable();
    });
    ctx.Key("err-actions");
    ui::Row(ctx).Gap(10).Justify(Align::End).Children([&] {
      Element close = secondaryButton(ctx, p, "err-close", "关闭").Height(38).Padding(0, 18);
      if (close.Clicked()) app.quit();
      Element retry =
          primaryButton(ctx, p, "err-retry", "重试", false, accentSet(p)).Height(38).Padding(0, 22);
      if (retry.Clicked()) {
        // view() copies screen under mu before it builds, so the write takes the same lock.
        std::lock_guard lock(app.mu);
        app.screen = app.uninstallMode ? screenUninstallReady : screenInstallReady;
      }
    });
  });
}

}  // namespace lumio::setup
