// The wizard's view function: theme, window frame and the current screen.
#include <memory>

#include "cmd/lumio-setup/setup_app.h"
#include "cmd/lumio-setup/ui/motion.h"
#include "cmd/lumio-setup/ui/painter_canvas.h"
#include "cmd/lumio-setup/ui/palette.h"
#include "cmd/lumio-setup/ui/screens.h"
#include "weft/system_theme.h"
#include "weft/ui/theme.h"

namespace lumio::setup {

using weft::ui::Align;
using weft::ui::Context;
using weft::ui::Element;
namespace ui = weft::ui;

namespace {

// The toolkit's theme dressed in a palette (its own widgets: the switch, the
// text input, menus and tooltips).
std::shared_ptr<const ui::Theme> makeToolkitTheme(const setupPalette& p) {
  // Starts from the toolkit's dark or light theme. The three surface shades are fixed hex values
  // per mode; the rest comes from the palette.
  std::shared_ptr<ui::Theme> t = p.dark ? ui::DarkTheme() : ui::LightTheme();
  t->Surface = ui::Hex(p.dark ? "#202432" : "#eef1f7");
  t->SurfaceHover = ui::Hex(p.dark ? "#2b3042" : "#e4e8f1");
  t->SurfacePressed = ui::Hex(p.dark ? "#343a4f" : "#d8deeb");
  t->Background = p.popover;
  t->Border = p.border;
  t->Text = p.text;
  t->TextMuted = p.muted;
  t->Accent = p.accent;
  t->AccentHover = p.accentHover;
  t->AccentText = kWhite;
  t->Selection = p.accent.Alpha(0.32f);
  t->Radius = 8;
  t->Spacing = 4;
  t->FontSize = 13;
  t->Font = "MiSans, system-ui, Microsoft YaHei UI";
  return t;
}

// Each theme is built once, on the first call, by function-local statics; both are built then,
// whichever mode is asked for. Later frames get the shared object back, with no rebuild.
const std::shared_ptr<const ui::Theme>& toolkitTheme(bool dark) {
  static const std::shared_ptr<const ui::Theme> darkTheme = makeToolkitTheme(darkPalette());
  static const std::shared_ptr<const ui::Theme> lightTheme = makeToolkitTheme(lightPalette());
  return dark ? darkTheme : lightTheme;
}

}  // namespace

// Builds one frame. The shared fields are copied under mu first, so the rest of the build runs
// without the lock while other threads update progress or the screen.
void setupApp::view(Context& ctx) {
  std::shared_ptr<weft::Window> w;
  setupScreen s;
  installer::Progress prog;
  std::string err;
  {
    std::lock_guard lock(mu);
    w = win;
    s = screen;
    prog = progress;
    err = errMsg;
  }
  // 1–3: follow the system theme until the title bar's toggle is used.
  if (!themePicked && w) dark = weft::Theme.IsDark();
  const setupPalette& p = paletteFor(dark);
  // winBg remembers the last colour sent to the window, so SetBackgroundColor runs only when the
  // palette changes, e.g. once on a switch from dark to light.
  if (w && winBg != p.bgHex) {
    winBg = p.bgHex;
    (void)w->SetBackgroundColor(p.bgHex);
  }
  // The theme is set on every frame, so a theme toggle shows up in the toolkit's own widgets on
  // the next frame.
  ctx.SetTheme(toolkitTheme(dark));
  ctx.SetMenuPresentation(ui::MenuPresentation::Drawn);

  // 5: the done screens time their entrance from the first frame that
  // shows them.
  if (!screenSeen || s != lastScreen) {
    // screenSeen makes the very first frame count as an entrance even when s equals lastScreen's
    // initial value.
    screenSeen = true;
    lastScreen = s;
    screenEnteredAt = ctx.Now();
  }

  ctx.Key("setup-root");
  Element root = ui::Box(ctx).Fill().Background(p.bg);
  // The background colour animates toward the palette's bg, so a theme switch fades; the aurora
  // backdrop depends on both the palette and the current screen.
  root.Background(root.AnimateColor("root-bg", p.bg, motion::colour())).Draw(auroraBackdrop(p, s));
  root.Children([&] {
    ctx.Key("frame");
    ui::Column(ctx).Fill().Children([&] {
      titleBar(ctx, p, s);
      ctx.Key("body");
      // Justify(Center) centres the screen column vertically in the space the title bar leaves.
      ui::Column(ctx).Grow(1).Padding(4, 28, 18, 28).Justify(Align::Center).Children([&] {
        std::string_view key = screenKey(s);
        ui::ElementTransition t;
        t.Animation = motion::screen();
        t.Enter = ui::Motion{.Y = 14, .Opacity = 0, .Scale = 0.975f};
        // Each screen gets its own key, so a screen change builds a newly keyed column, and that
        // column enters with the transition's motion: 14 down, transparent, at 97.5% scale. An
        // empty key falls back to "screen-error".
        ctx.Key(key.empty() ? std::string_view("screen-error") : key);
        ui::Column(ctx).Gap(12).Transition(t).Children([&] {
          // Installing and uninstalling share progressView; its last argument tells them apart.
          // Only these two screens get the progress snapshot, and only screenError gets the copied
          // message.
          switch (s) {
            case screenInstallReady:
              installReadyView(*this, ctx, p);
              break;
            case screenConfirmClose:
              confirmCloseView(*this, ctx, p);
              break;
            case screenInstalling:
              progressView(ctx, p, "正在安装 Lumio", prog, false);
              break;
            case screenInstallDone:
              installDoneView(*this, ctx, p);
              break;
            case screenUninstallReady:
              uninstallReadyView(*this, ctx, p);
              break;
            case screenUninstalling:
              progressView(ctx, p, "正在卸载 Lumio", prog, true);
              break;
            case screenUninstallDone:
              uninstallDoneView(*this, ctx, p);
              break;
            case screenError:
              errorView(*this, ctx, p, err);
              break;
          }
        });
      });
    });
  });
}

}  // namespace lumio::setup
