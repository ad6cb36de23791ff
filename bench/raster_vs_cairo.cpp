// Draws one wizard-like scene — rounded rectangles, borders, gradients and
// shadows — with the CPU rasteriser and with cairo (bench/cairo_scene.h, whose
// faked shadows favour cairo), at 560 × 648 and at 1120 × 1296, and reports
// our time ÷ cairo's (lower is better): on the fastest runs
// (raster_vs_cairo_1x, _2x) and on the medians (_1x_median, _2x_median).
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "bench/bench_results.h"
#include "bench/cairo_scene.h"
#include "weft/internal/raster/renderer.h"

namespace {

using weft::scene::Color;
using weft::scene::Op;
using weft::scene::Rect;
using weft::scene::Scene;

struct Item {
  enum Kind { kFill, kShadow } kind = kFill;
  Rect r;
  float radius = 0;
  Color c, c2;  // c2 set: a linear gradient from c (left) to c2 (right)
  bool gradient = false;
  float border = 0;
  Color borderColor;
  float blur = 0;
};

// The layout of a setup window in logical pixels.
std::vector<Item> layout(float s) {
  std::vector<Item> items;
  auto fill = [&](float x, float y, float w, float h, float r, Color c) {
    Item it;
    it.r = {x * s, y * s, w * s, h * s};
    it.radius = r * s;
    it.c = c;
    items.push_back(it);
    return &items.back();
  };
  auto shadow = [&](float x, float y, float w, float h, float r, float blur, Color c) {
    Item it;
    it.kind = Item::kShadow;
    it.r = {x * s, y * s, w * s, h * s};
    it.radius = r * s;
    it.blur = blur * s;
    it.c = c;
    items.push_back(it);
  };
  fill(0, 0, 560, 648, 0, {246, 247, 250, 255});
  // Header with a gradient.
  {
    Item* h = fill(0, 0, 560, 120, 0, {88, 86, 214, 255});
    h->gradient = true;
    h->c2 = {0, 153, 255, 255};
  }
  // Main card.
  shadow(24, 100, 512, 440, 16, 24, {20, 30, 60, 40});
  fill(24, 96, 512, 440, 16, {255, 255, 255, 255});
  // Rows of option tiles with borders.
  for (int i = 0; i < 4; i++) {
    for (int j = 0; j < 2; j++) {
      Item* t = fill(48 + j * 236, 128 + i * 86, 220, 70, 12, {248, 249, 252, 255});
      t->border = 1.5f * s;
      t->borderColor = {214, 218, 228, 255};
      // A check box and a chip per tile.
      Item* box = fill(64 + j * 236, 150 + i * 86, 24, 24, 6, {88, 86, 214, 255});
      if ((i + j) % 2) {
        box->c = {255, 255, 255, 255};
        box->border = 2 * s;
        box->borderColor = {160, 166, 180, 255};
      }
      fill(100 + j * 236, 152 + i * 86, 120, 8, 4, {60, 64, 80, 255});
      fill(100 + j * 236, 166 + i * 86, 80, 6, 3, {150, 156, 170, 255});
    }
  }
  // Progress bar.
  fill(48, 480, 464, 10, 5, {230, 232, 240, 255});
  {
    Item* p = fill(48, 480, 300, 10, 5, {88, 86, 214, 255});
    p->gradient = true;
    p->c2 = {0, 153, 255, 255};
  }
  // Buttons with shadows.
  shadow(300, 566, 236, 52, 26, 16, {88, 86, 214, 90});
  {
    Item* b = fill(300, 560, 236, 52, 26, {88, 86, 214, 255});
    b->gradient = true;
    b->c2 = {120, 100, 255, 255};
  }
  {
    Item* b = fill(24, 560, 180, 52, 26, {255, 255, 255, 255});
    b->border = 1.5f * s;
    b->borderColor = {200, 204, 214, 255};
  }
  return items;
}

Scene ourScene(const std::vector<Item>& items, int w, int h) {
  Scene sc;
  sc.Width = w, sc.Height = h;
  sc.Clear = {255, 255, 255, 255};
  for (const Item& it : items) {
    Op op;
    op.Rect = it.r;
    op.Radii = {it.radius, it.radius, it.radius, it.radius};
    op.Color = it.c;
    if (it.kind == Item::kShadow) {
      op.Kind = weft::scene::kShadow;
      op.Blur = it.blur;
    } else {
      if (it.gradient) {
        op.Paint = weft::scene::kLinear;
        op.Color2 = it.c2;
        op.Gradient = {it.r.X, it.r.Y, it.r.X + it.r.W, it.r.Y};
      }
      if (it.border > 0) {
        op.Border = {it.border, it.border, it.border, it.border};
        op.BorderColor = it.borderColor;
      }
    }
    sc.Ops.push_back(op);
  }
  return sc;
}

struct Times {
  double min = 0, median = 0;
};

// Times of two contenders measured in alternation, so that load from other
// processes weighs on both alike. The minimum is the least disturbed measure
// of each one's cost; the median shows what a busy machine (a user's, while
// installing) gets, where threads are preempted, which hits the rasteriser's
// band workers harder than single-threaded cairo.
template <typename A, typename B>
std::pair<Times, Times> measure(A&& a, B&& b, int runs) {
  std::vector<double> ta, tb;
  a();  // warm up
  b();
  auto time = [](auto& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  for (int i = 0; i < runs; i++) {
    ta.push_back(time(a));
    tb.push_back(time(b));
  }
  std::sort(ta.begin(), ta.end());
  std::sort(tb.begin(), tb.end());
  return {Times{ta.front(), ta[ta.size() / 2]}, Times{tb.front(), tb[tb.size() / 2]}};
}

void report(const std::string& name, double value) {
  std::printf("%s %.3f\n", name.c_str(), value);
  bench::AppendResult(name, value, "ratio");
}

}  // namespace

int main() {
  for (int scale : {1, 2}) {
    const int w = 560 * scale, h = 648 * scale;
    const std::vector<Item> items = layout(float(scale));
    const Scene sc = ourScene(items, w, h);
    weft::raster::Renderer renderer;
    cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surf);
    bench::CairoScene cairoScene;
    const auto [ours, theirs] = measure(
        [&] {
          renderer.Invalidate();  // every frame a full repaint
          renderer.Render(sc);
        },
        [&] {
          cairoScene.Draw(cr, sc);
          cairo_surface_flush(surf);
        },
        101);
    cairo_destroy(cr);
    cairo_surface_destroy(surf);
    std::printf("%dx%d: raster min %.3f ms (median %.3f), cairo min %.3f ms (median %.3f)\n", w, h,
                ours.min * 1e3, ours.median * 1e3, theirs.min * 1e3, theirs.median * 1e3);
    const std::string name = scale == 1 ? "raster_vs_cairo_1x" : "raster_vs_cairo_2x";
    report(name, ours.min / theirs.min);
    report(name + "_median", ours.median / theirs.median);
  }
  return 0;
}
