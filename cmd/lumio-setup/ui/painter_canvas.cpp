/*
 * Lets the wizard's paint routines draw on the toolkit's painter, and wraps each routine in a
 * DrawFunc that the screens attach to their elements. When the element is drawn, each callback
 * builds a short-lived painterCanvas on the painter it is given and passes it the element's box.
 * That canvas holds only a reference to the painter, so it must not outlive the call. Gradient
 * stops are converted into the toolkit's stop type on every call. Callbacks that take a palette
 * capture it by reference, so that palette must outlive every callback made from it.
 */
#include "cmd/lumio-setup/ui/painter_canvas.h"

#include <vector>

#include "weft/ui/painter.h"

namespace lumio::setup {
namespace {

namespace ui = weft::ui;

// Copies each stop's colour and position, in order, into the toolkit's stop type. Reserving first
// means the vector is allocated once. An empty span gives an empty vector.
std::vector<ui::GradientStop> stopsOf(std::span<const gradientStop> s) {
  std::vector<ui::GradientStop> out;
  out.reserve(s.size());
  for (const gradientStop& g : s) out.push_back(ui::GradientStop{g.color, g.at});
  return out;
}

// Each override forwards straight to the referenced painter. The canvas owns nothing, so building
// one per draw call costs only the reference.
class painterCanvas final : public canvas {
 public:
  explicit painterCanvas(ui::Painter& p) : p_(p) {}

  weft::ui::Time now() override { return p_.Now(); }
  bool reduceMotion() override { return p_.Preferences().ReduceMotion; }
  void frameRate(float r) override { p_.AnimationFrameRate(r); }
  void after(weft::ui::Duration d) override { p_.After(d); }
  void fill(Rect box, float radius, Color c) override { p_.Fill(box, radius, c); }
  void stroke(Rect box, float radius, float width, Color c) override {
    p_.Stroke(box, radius, width, c);
  }
  void linearGradient(Rect box, float radius, float angle, bool oklab,
                      std::span<const gradientStop> stops) override {
    ui::LinearGradient g;
    g.Angle = angle;
    g.Oklab = oklab;
    g.Stops = stopsOf(stops);
    p_.FillGradient(box, radius, g);
  }
  void radialGradient(Rect box, float cx, float cy, float r,
                      std::span<const gradientStop> stops) override {
    ui::RadialGradient g;
    g.Stops = stopsOf(stops);
    // The centre arrives in absolute coordinates but the toolkit wants it as a fraction of the
    // box. For example, with box X=100, W=200 and cx=150, the centre's x is (150-100)/200 = 0.25.
    g.Center = {(cx - box.X) / box.W, (cy - box.Y) / box.H};
    g.Radius = r;
    // The radial fill always has square corners, because the corner radius is fixed at 0.
    p_.FillRadialGradient(box, 0, g);
  }
  void circle(float cx, float cy, float r, float width, Color c) override {
    ui::Path path;
    path.Circle(cx, cy, r);
    // A positive width strokes the circle's outline. A zero or negative width fills the whole disc
    // instead.
    if (width > 0) {
      p_.StrokePath(path, width, c);
    } else {
      p_.FillPath(path, c);
    }
  }
  void conicRing(float cx, float cy, float r, float width, float angle,
                 std::span<const gradientStop> stops) override {
    ui::Path path;
    path.Circle(cx, cy, r);
    ui::ConicGradient g;
    g.Angle = angle;
    // The ring's gradient always blends in Oklab. linearGradient, by contrast, leaves that choice
    // to its caller.
    g.Oklab = true;
    g.Stops = stopsOf(stops);
    p_.StrokePathConicGradient(path, g, width);
  }
  void polyline(std::span<const float> xy, float width, float upTo, Color c) override {
    ui::Path path;
    path.Join(ui::LineJoin::Round);
    // xy holds x,y pairs. The first pair starts the path and each later pair extends it. Because
    // the loop needs i+1 inside the span, a trailing odd value is ignored: 5 floats give two
    // points.
    for (size_t i = 0; i + 1 < xy.size(); i += 2) {
      if (i == 0) {
        path.MoveTo(xy[i], xy[i + 1]);
      } else {
        path.LineTo(xy[i], xy[i + 1]);
      }
    }
    // An upTo below 1 trims the path to the span from 0 to upTo. An upTo of 1 or more strokes the
    // whole line.
    if (upTo < 1) path.Trim(0, upTo);
    p_.StrokePath(path, width, c);
  }
  void clip(Rect box, float radius, const std::function<void()>& paint) override {
    p_.Clip(box, radius, paint);
  }

 private:
  ui::Painter& p_;
};

}  // namespace

DrawFunc auroraBackdrop(const setupPalette& p, setupScreen screen) {
  // Captures the palette by reference and the screen by value. The palette must therefore still
  // exist whenever the element is drawn.
  return [&p, screen](ui::Painter& pt, Rect box) {
    painterCanvas c(pt);
    drawAuroraBackdrop(c, p, screen, box);
  };
}
DrawFunc logoGlow(const setupPalette& p) {
  return [&p](ui::Painter& pt, Rect box) {
    painterCanvas c(pt);
    drawLogoGlow(c, p, box);
  };
}
DrawFunc primaryFace(Color top, Color mid, Color bot, bool shimmer) {
  // Captures only values: the three colours and the shimmer flag. No palette reference is held.
  return [=](ui::Painter& pt, Rect box) {
    painterCanvas c(pt);
    drawPrimaryFace(c, box, top, mid, bot, shimmer);
  };
}
DrawFunc spinnerRing(const setupPalette& p) {
  return [&p](ui::Painter& pt, Rect box) {
    painterCanvas c(pt);
    drawSpinnerRing(c, p, box);
  };
}
DrawFunc barFillPainting(const setupPalette& p, float m) {
  return [&p, m](ui::Painter& pt, Rect box) {
    painterCanvas c(pt);
    drawBarFill(c, p, box, m);
  };
}
DrawFunc stepDotPainting(const setupPalette& p, bool active) {
  return [&p, active](ui::Painter& pt, Rect box) {
    painterCanvas c(pt);
    drawStepDot(c, p, box, active);
  };
}
DrawFunc badgePainting(const setupPalette& p, weft::ui::Time entered, bool checkMark) {
  // entered and checkMark are copied into the callback, so every redraw passes drawBadge the same
  // start time.
  return [&p, entered, checkMark](ui::Painter& pt, Rect box) {
    painterCanvas c(pt);
    drawBadge(c, p, box, entered, checkMark);
  };
}

}  // namespace lumio::setup
