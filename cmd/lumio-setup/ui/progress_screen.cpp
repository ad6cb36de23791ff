// Screens 2 and 5: the running install or uninstall with its bar, three step
// chips and the latest detail.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "cmd/lumio-setup/ui/artwork.h"
#include "cmd/lumio-setup/ui/controls.h"
#include "cmd/lumio-setup/ui/motion.h"
#include "cmd/lumio-setup/ui/painter_canvas.h"
#include "cmd/lumio-setup/ui/screens.h"

namespace lumio::setup {

using weft::ui::Align;
namespace ui = weft::ui;

namespace {

float clamped(float f) {
  // The test !(f > 0) is true for zero, for negatives and for NaN, so all three give 0. Above the
  // top, -0.5 → 0 and 1.7 → 1.
  if (!(f > 0)) return 0;  // also NaN
  return std::min(f, 1.0f);
}

// The step the operation is in: install 2 from 0.84, 1 from 0.72; uninstall
// 2 from 0.78, 1 from 0.32.
int currentStep(float f, bool uninstall) {
  // Maps the fraction to the index of the running step. For example, at 0.5 an install is still in
  // step 0 (below 0.72), while an uninstall is in step 1 (at least 0.32).
  if (uninstall) return f >= 0.78f ? 2 : f >= 0.32f ? 1 : 0;
  return f >= 0.84f ? 2 : f >= 0.72f ? 1 : 0;
}

// Step labels by index 0–2. progressView picks one of the two arrays by mode.
constexpr std::array<const char*, 3> kInstallSteps = {"解压应用文件", "快捷方式与配置",
                                                      "安装所需组件"};
constexpr std::array<const char*, 3> kUninstallSteps = {"检查运行状态", "清理快捷方式与注册",
                                                        "删除应用文件"};

// Draws one chip with state colours: success for done, accent for active, faint on the alternate
// card colour for pending. Only a done chip gets a check icon; every other chip gets a keyed dot,
// so a done step is recognisable by its missing "step-dot-i" key.
void stepChip(Context& ctx, const setupPalette& p, int i, stepState s, const char* text) {
  Color bg, ink, bd;
  switch (s) {
    case stepState::done:
      bg = p.successSoft, ink = p.success, bd = p.success.Alpha(0.24f);
      break;
    case stepState::active:
      bg = p.accentSoft, ink = p.accent, bd = p.accent.Alpha(0.28f);
      break;
    case stepState::pending:
      bg = p.cardAlt, ink = p.faint, bd = p.border;
      break;
  }
  // Gives the row built next the key "step-0", "step-1" or "step-2", keeping each chip's identity
  // stable across frames.
  ctx.Key("step-" + std::to_string(i));
  ui::Row(ctx)
      .Grow(1)
      .Padding(6, 8)
      .Radius(9)
      .Gap(6)
      .AlignItems(Align::Center)
      .Justify(Align::Center)
      .Background(bg)
      .Border(1, bd)
      .Children([&] {
        if (s == stepState::done) {
          ui::Icon(ctx, icons().check).Size(12, 12).TextColor(p.success).Shrink(0);
        } else {
          ctx.Key("step-dot-" + std::to_string(i));
          ui::Box(ctx).Size(8, 8).Shrink(0).Draw(stepDotPainting(p, s == stepState::active));
        }
        label(ctx, text, 11, 500, ink);
      });
}

}  // namespace

int progressPercent(float fraction) {
  // lround rounds halves away from zero. 0.125 gives 12.5, which rounds to 13. 0.999 gives 99.9,
  // which rounds to 100.
  return static_cast<int>(std::lround(clamped(fraction) * 100.0f));
}

stepState stepAt(int i, float fraction, bool uninstall) {
  const float f = clamped(fraction);
  const int c = currentStep(f, uninstall);
  // At 0.99 or above every chip counts as done, including the current one. For an install, 0.989
  // still leaves step 2 active, while 0.99 marks all three done.
  if (i < c || f >= 0.99f) return stepState::done;
  return i == c ? stepState::active : stepState::pending;
}

void progressView(Context& ctx, const setupPalette& p, std::string_view title,
                  const installer::Progress& progress, bool uninstall) {
  // The fraction is clamped once, so the percent, the bar target and the chips all read the same
  // value.
  const float f = clamped(progress.Fraction);
  surfaceCard(ctx, p, "progress-card", 24, 18).Children([&] {
    ctx.Key("prog-head");
    ui::Row(ctx).AlignItems(Align::Center).Gap(14).Children([&] {
      ctx.Key("prog-logo");
      ui::Box(ctx).Size(58, 58).Center().Shrink(0).Draw(spinnerRing(p)).Children([&] {
        if (const ui::Bitmap* logo = appLogo())
          ui::Image(ctx, logo).Size(44, 44).Fit(ui::Fit::Contain);
      });
      ctx.Key("prog-titles");
      ui::Column(ctx).Grow(1).MinWidth(0).Gap(3).Children([&] {
        label(ctx, title, 17.5f, 700, p.strong);
        // An empty stage shows a fallback text instead of a blank line.
        label(ctx, progress.Stage.empty() ? "正在处理…" : progress.Stage, 12.5f, 400, p.muted);
      });
      label(ctx, std::to_string(progressPercent(f)) + "%", 23, 700, p.accent);
    });
    ctx.Key("prog-track");
    Element track = ui::Box(ctx).Height(10).Radius(999).Clip().Background(p.hover);
    // Animates the value keyed "frac" toward f along the progressBar motion and returns its
    // current value. The bar fill is drawn at that eased value, while the percent text shows f at
    // once.
    const float m = track.AnimateTo("frac", f, motion::progressBar());
    track.Draw(barFillPainting(p, m));
    ctx.Key("prog-steps");
    ui::Row(ctx).Gap(8).Justify(Align::SpaceBetween).Children([&] {
      const auto& labels = uninstall ? kUninstallSteps : kInstallSteps;
      // The chips always cover indices 0–2, matching the three labels and currentStep's range.
      for (int i = 0; i < 3; ++i) stepChip(ctx, p, i, stepAt(i, f, uninstall), labels[i]);
    });
    label(ctx, progress.Detail.empty() ? "请稍候，很快就好…" : progress.Detail, 11.5f, 400,
          p.faint);
  });
}

}  // namespace lumio::setup
