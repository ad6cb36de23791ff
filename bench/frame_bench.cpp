// Whole frames of a screen-like view: a card of about 60 elements (texts,
// icons, gradients, shadows, a grid of checkboxes with check marks drawn as
// paths) built, laid out, painted and rasterised, at 560 × 648 (scale 1) and
// 1120 × 1296 (scale 2). Figures:
//   frame_full_us_1x / _2x      median microseconds of a full frame
//   frame_small_change_us_2x    median microseconds of a frame in which one
//                               checkbox changes (damage-limited raster)
//   frame_full_vs_cairo_2x      our full frame without texts ÷ cairo drawing
//                               the same scene's shapes (lower is better)
// Text is shaped by the text system's stub engine (fixed boxes), so the
// figures measure the framework, not a font engine.
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_results.h"
#include "bench/cairo_scene.h"
#include "bench/screen_view.h"
#include "weft/internal/raster/renderer.h"
#include "weft/internal/text/system.h"
#include "weft/testing/headless_host.h"
#include "weft/ui/element.h"
#include "weft/ui/engine.h"
#include "weft/ui/paint_walk.h"
#include "weft/ui/painter.h"
#include "weft/ui/text_system_measurer.h"

namespace {

using namespace weft::ui;

using bench::screen;

struct window {
  weft::text::System system;
  TextSystemMeasurer measurer{system};
  HeadlessHost host;
  screen scr;
  std::unique_ptr<engine> rt;
  weft::raster::Renderer renderer;

  window(float scale, bool texts) {
    scr.texts = texts;
    host.text = &measurer;
    host.captureTree = false;
    host.contentSize = ContentSize{560, 648, scale};
    rt = std::make_unique<engine>([this](Context& c) { scr.view(c); }, &host);
    attachPainter(*rt, system);
  }
  // One frame: build, layout, paint, raster (full when asked).
  const weft::scene::Scene& frame(bool full) {
    host.clock += 16 * Millisecond;
    rt->invalidateEvent();
    host.frameRequested = false;
    rt->frameEvent();
    host.presents.clear();
    if (full) renderer.Invalidate();
    renderer.Render(*rt->paintedScene);
    return *rt->paintedScene;
  }
};

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

template <typename F>
std::vector<double> times(F&& f, int runs) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    t.push_back(seconds(std::chrono::steady_clock::now() - t0));
  }
  std::sort(t.begin(), t.end());
  return t;
}

void report(const std::string& name, double value, const char* unit) {
  std::printf("%s %.3f %s\n", name.c_str(), value, unit);
  bench::AppendResult(name, value, unit);
}

}  // namespace

int main() {
  constexpr int kRuns = 101;
  for (int scale : {1, 2}) {
    window w(float(scale), true);
    w.frame(true);  // warm: layouts, glyphs, icons and masks cached
    const auto t = times([&] { w.frame(true); }, kRuns);
    std::printf("%d×: %zu ops; full frame min %.0f µs, median %.0f µs\n", scale,
                w.rt->paintedScene->Ops.size(), t.front() * 1e6, t[t.size() / 2] * 1e6);
    report(scale == 1 ? "frame_full_us_1x" : "frame_full_us_2x", t[t.size() / 2] * 1e6, "us");
    if (scale == 2) {
      int i = 0;
      const auto small = times(
          [&] {
            w.scr.checked ^= 1 << (i++ % 8);
            w.frame(false);
          },
          kRuns);
      report("frame_small_change_us_2x", small[small.size() / 2] * 1e6, "us");
    }
  }
  // Against cairo, texts left out of both: our frame from building to pixels
  // ÷ cairo drawing the painted scene, measured in alternation.
  {
    window w(2, false);
    const weft::scene::Scene& painted = w.frame(true);
    cairo_surface_t* surf =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(painted.Width), int(painted.Height));
    cairo_t* cr = cairo_create(surf);
    bench::CairoScene cairoScene;
    cairoScene.Draw(cr, painted);
    std::vector<double> ours, theirs;
    for (int i = 0; i < kRuns; ++i) {
      auto t0 = std::chrono::steady_clock::now();
      w.frame(true);
      ours.push_back(seconds(std::chrono::steady_clock::now() - t0));
      t0 = std::chrono::steady_clock::now();
      cairoScene.Draw(cr, *w.rt->paintedScene);
      cairo_surface_flush(surf);
      theirs.push_back(seconds(std::chrono::steady_clock::now() - t0));
    }
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    std::printf("2× without text: ours median %.0f µs, cairo median %.0f µs\n",
                ours[kRuns / 2] * 1e6, theirs[kRuns / 2] * 1e6);
    report("frame_full_vs_cairo_2x", ours[kRuns / 2] / theirs[kRuns / 2], "ratio");
    cairo_destroy(cr);
    cairo_surface_destroy(surf);
  }
  return 0;
}
