// The parts every screen shares: the drawn title bar and the hero header.
#include "cmd/lumio-setup/setup_app.h"
#include "cmd/lumio-setup/ui/artwork.h"
#include "cmd/lumio-setup/ui/controls.h"
#include "cmd/lumio-setup/ui/painter_canvas.h"
#include "weft/main_loop.h"

namespace lumio::setup {

using weft::ui::Align;
namespace ui = weft::ui;

// The dot colour follows the screen: success on either done screen, danger on the error screen,
// accent otherwise.
void setupApp::titleBar(Context& ctx, const setupPalette& p, setupScreen s) {
  const Color dot = s == screenInstallDone || s == screenUninstallDone ? p.success
                    : s == screenError                                 ? p.danger
                                                                       : p.accent;
  ctx.Key("titlebar");
  ui::Row(ctx).Height(44).Padding(0, 14, 0, 18).AlignItems(Align::Center).Gap(8).Children([&] {
    ctx.Key("drag-zone");
    // Only this inner row drags the window, so the buttons placed after it stay clickable.
    ui::Row(ctx).Grow(1).Height(44).AlignItems(Align::Center).Gap(8).DragWindow().Children([&] {
      ctx.Key("title-dot");
      ui::Box(ctx).Size(7, 7).Radius(999).Shrink(0).Background(dot);
      label(ctx, uninstallMode ? "Lumio 卸载向导" : "Lumio 安装向导", 12, 500, p.muted);
    });
    // The icon shows the theme a click would switch to: sun while dark, moon while light.
    Element theme = winIconButton(ctx, p, "theme-toggle", dark ? icons().sun : icons().moon, false,
                                  dark ? "切换到浅色主题" : "切换到深色主题", true);
    if (theme.Clicked()) {
      dark = !dark;
      // Marks that the user chose a theme, as opposed to the initial one.
      themePicked = true;
    }
    Element min = winIconButton(ctx, p, "win-min", icons().minus, false, "最小化", false);
    if (min.Clicked()) {
      // The window pointer is copied under `mu`, so the posted task keeps its own reference and
      // the lock is not held while minimising.
      std::shared_ptr<weft::Window> w;
      {
        std::lock_guard lock(mu);
        w = win;
      }
      // After this pass: minimising re-enters the window's event handling.
      if (w) weft::mainLoop.post([w] { w->Minimize(); });
    }
    Element close = winIconButton(ctx, p, "win-close", icons().close, true, "关闭", false);
    // While busy the close button is greyed and its click is never read, so quit cannot run
    // mid-operation.
    if (isBusy()) {
      close.Disabled(true).Opacity(0.35f);
    } else if (close.Clicked()) {
      quit();
    }
  });
}

Element setupApp::heroHeader(Context& ctx, const setupPalette& p, std::string_view title,
                             std::string_view subtitle) {
  ctx.Key("hero");
  return ui::Row(ctx).AlignItems(Align::Center).Gap(16).Children([&] {
    ctx.Key("logo-box");
    // A 68 × 68 box whose drawn glow surrounds a 64 × 64 logo. When appLogo is null the glow is
    // still drawn, just without the image.
    ui::Box(ctx).Size(68, 68).Center().Shrink(0).Draw(logoGlow(p)).Children([&] {
      if (const ui::Bitmap* logo = appLogo())
        ui::Image(ctx, logo).Size(64, 64).Fit(ui::Fit::Contain);
    });
    ctx.Key("hero-text");
    ui::Column(ctx).Grow(1).MinWidth(0).Gap(6).Children([&] {
      ctx.Key("hero-title-row");
      ui::Row(ctx).AlignItems(Align::Center).Gap(9).Children([&] {
        label(ctx, title, 24, 700, p.strong);
        // The version pill is built only when a version is known, shown as "v" followed by the
        // version text.
        if (!version.empty()) {
          ctx.Key("ver-pill");
          ui::Box(ctx)
              .Padding(2, 9)
              .Radius(999)
              .Background(p.accentSoft)
              .Border(1, p.accent.Alpha(0.22f))
              .Children([&] { label(ctx, "v" + version, 11.5f, 600, p.accent); });
        }
      });
      label(ctx, subtitle, 12.5f, 400, p.muted);
    });
  });
}

}  // namespace lumio::setup
