// The wizard's screens drawn by the Direct3D 11 renderer match the CPU
// rasteriser's pixels: every showcase state in both palettes at scales 1 and
// 2, with DirectWrite text and the real painter, on a headless window whose
// clock the test moves until the entrances have settled. The animated paint
// (the aurora backdrop, shimmer, spinner) is part of the one scene both
// renderers draw, so both see it at the same frame time.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cmd/lumio-setup/setup_app.h"
#include "cmd/lumio-setup/ui/screen_states.h"
#include "internal/installer/fake_platform.h"
#include "weft/internal/gpu/parity_check.h"
#include "weft/internal/scene/scene.h"
#include "weft/internal/text/platform_engine.h"
#include "weft/internal/text/system.h"
#include "weft/internal/win32/theme_windows.h"
#include "weft/testing/headless_host.h"
#include "weft/ui/engine.h"
#include "weft/ui/paint_walk.h"
#include "weft/ui/text_system_measurer.h"

namespace lumio::setup {
namespace {

using weft::ui::Millisecond;
using weft::ui::Second;

// The window's size (wizardWindowOptions) and how long the screens tool
// waits for the entrance and the badge to settle.
constexpr float kWidth = 560, kHeight = 648;
constexpr weft::ui::Duration kSettle = 1800 * Millisecond;
constexpr weft::ui::Duration kFrame = Second / 60;

// Every op of these screens, drawn alone over the window's background,
// stays within a byte of the rasteriser (two at the card's translucent
// corners). But the screens stack translucent layers over most pixels: the
// backdrop's two full-window radial gradients, then the card's and the
// buttons' soft shadows and the card's translucent fill. Each layer adds one
// rounding step on either side (on Wine's software driver one gradient layer
// alone already differs by one across whole bands, as if the source were
// rounded to bytes before the blend), so two bytes apart is common across
// the backdrop, and three or four occur where the shadows lie over it. A
// wrong edge, paint, clip or glyph still moves whole areas by far more.
constexpr weft::gpu::testing::ParityTolerance kScreenTolerance{
    .channel = 4, .loose = 2, .share = 0.0025};

// One text system for the whole test, on DirectWrite with the system's UI
// font and font-rendering settings, as a window of this process would use.
weft::text::System& directWriteText() {
  static weft::text::System* sys = [] {
    auto* s = new weft::text::System(weft::text::NewPlatformEngine());
    weft::win32::Theme theme(nullptr);
    s->SetUIFamily(theme.UIFont());
    const weft::platform::FontRendering r = theme.GetFontRendering();
    s->SetFontRendering(weft::text::FontRendering{r.Antialias, r.PixelGeometry, r.Hinting});
    return s;
  }();
  return *sys;
}

// A state of the wizard on a headless window at `scale`, driven like a
// window at 60 frames a second.
class settledScreen {
 public:
  settledScreen(const screenState& s, bool dark, float scale) : measurer_(directWriteText()) {
    plat_.defaultInstallDir = "C:\\Users\\lin\\AppData\\Local\\Programs\\Lumio";
    plat_.freeDiskSpace = uint64_t{212} << 30;
    plat_.present = {{"webview2", true}, {"hevc", false}};
    app_ = newSetupApp({.uninstall = s.uninstall}, nullptr, plat_);
    app_->postFn = [](std::function<void()>) {};  // no main loop: results are dropped
    app_->quitFn = [] {};
    s.enter(*app_);
    app_->dark = dark;
    app_->themePicked = true;
    host_.text = &measurer_;
    host_.contentSize = {kWidth, kHeight, scale};
    host_.dark = dark;
    host_.captureTree = false;
    setupApp* app = app_.get();
    rt_ = std::make_unique<weft::ui::engine>([app](weft::ui::Context& c) { app->view(c); }, &host_);
    weft::ui::attachPainter(*rt_, directWriteText());
  }

  // Runs the frames a window would until `settle` has passed, then one full
  // frame; answers its scene (valid until the next frame).
  const weft::scene::Scene& settle(weft::ui::Duration settle) {
    rt_->requestFrame();
    for (weft::ui::Time end = host_.clock + settle; host_.clock < end; host_.clock += kFrame) {
      if (host_.repaintAt != 0 && host_.clock >= host_.repaintAt) rt_->repaintWake();
      if (host_.afterAt != 0 && host_.clock >= host_.afterAt) {
        host_.afterAt = 0;
        rt_->invalidateEvent();
      }
      host_.pump(*rt_, 1);
    }
    rt_->requestFrame();
    host_.pump(*rt_, 1);
    return *rt_->paintedScene;
  }

 private:
  installer::testing::FakeResourcePlatform plat_;
  std::unique_ptr<setupApp> app_;
  weft::ui::TextSystemMeasurer measurer_;
  weft::ui::HeadlessHost host_;
  std::unique_ptr<weft::ui::engine> rt_;
};

class ScreensParityTest : public weft::gpu::testing::ParityTest {};

TEST_F(ScreensParityTest, EveryStateInBothPalettesAtScalesOneAndTwo) {
  for (float scale : {1.f, 2.f}) {
    for (const screenState& s : screenStates()) {
      for (bool dark : {true, false}) {
        const std::string name = std::string(s.screen) + "-" + std::string(s.name) +
                                 (dark ? "-dark-" : "-light-") + std::to_string(int(scale)) + "x";
        SCOPED_TRACE(name);
        settledScreen screen(s, dark, scale);
        const weft::scene::Scene& scene = screen.settle(kSettle);
        // The screen was painted: the window's full size, with text on it.
        ASSERT_EQ(scene.Width, int64_t(kWidth * scale));
        ASSERT_EQ(scene.Height, int64_t(kHeight * scale));
        EXPECT_FALSE(scene.Glyphs.empty());
        Check(name, scene, {}, kScreenTolerance);
      }
    }
  }
}

}  // namespace
}  // namespace lumio::setup
