// The painter: what the paint walk and Draw callbacks paint with. Every
// coordinate handed to it is in logical pixels (window coordinates); it
// multiplies them by the window's scale, snaps rectangles to whole device
// pixels and appends operations to the frame's scene.
//
// A Painter belongs to its window's runtime and is used on the UI thread
// only, inside a frame. Draw callbacks receive it by reference and must not
// keep it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "weft/internal/scene/scene.h"
#include "weft/ui/color.h"
#include "weft/ui/node.h"
#include "weft/ui/theme.h"
#include "weft/ui/time.h"

namespace weft::text {
class System;
}

namespace weft::ui {

class engine;
class pathScratch;
struct state;

struct Point {
  float X = 0, Y = 0;
};

struct GradientStop {
  ui::Color Color;
  float At = 0;  // 0..1
};

// Angle in degrees, CSS convention (0 points up, 90 right). Start and End
// are fractions of the gradient line (both 0: 0 and 1). Stops, when given,
// replace From and To.
struct LinearGradient {
  ui::Color From, To;
  float Angle = 0;
  float Start = 0, End = 0;
  bool Oklab = false;
  std::vector<GradientStop> Stops;
};

// Center: fractions of the box (both 0: the centre). Radius in logical
// pixels; not positive: the distance from the centre to the farthest corner.
struct RadialGradient {
  std::vector<GradientStop> Stops;
  Point Center;
  float Radius = 0;
  bool Oklab = false;
};

// Angle: where the first stop starts, in degrees clockwise from straight up.
struct ConicGradient {
  std::vector<GradientStop> Stops;
  Point Center;
  float Angle = 0;
  bool Oklab = false;
};

enum class LineJoin : uint8_t { Round = 0, Miter = 1, Bevel = 2 };
enum class LineCap : uint8_t { Round = 0, Butt = 1, Square = 2 };
enum class FillRule : uint8_t { NonZero = 0, EvenOdd = 1 };

// A vector path in logical pixels. The zero value is empty; callbacks build
// one per frame (it is a plain value).
class Path {
 public:
  enum Op : uint8_t { kMove = 0, kLine = 1, kQuad = 2, kCubic = 3, kClose = 4 };
  struct Cmd {
    Op op = kMove;
    Point p[3];
  };

  void MoveTo(float x, float y);
  void LineTo(float x, float y);
  void QuadTo(float x1, float y1, float x, float y);
  void CubeTo(float x1, float y1, float x2, float y2, float x, float y);
  void Close();
  // A full circle: a move to (cx + r, cy), four cubic quarter arcs, a close.
  void Circle(float cx, float cy, float r);
  void Join(LineJoin j) { join_ = j; }
  void Cap(LineCap c) { cap_ = c; }
  // Miter limit (0 means 4).
  void Miter(float limit) { miter_ = limit; }
  // Dash and gap lengths in logical pixels; a non-positive period draws the
  // stroke solid.
  void Dash(std::vector<float> lengths, float offset = 0);
  void Rule(FillRule r) { rule_ = r; }
  // Keeps only the part between `start` and `end`, fractions of the total
  // length clamped to 0..1. A non-finite value panics.
  void Trim(float start, float end);

  const std::vector<Cmd>& cmds() const { return cmds_; }
  bool trimmed() const { return trimmed_; }
  float trimStart() const { return trim_[0]; }
  float trimEnd() const { return trim_[1]; }
  LineJoin join() const { return join_; }
  LineCap cap() const { return cap_; }
  float miter() const { return miter_; }
  const std::vector<float>& dash() const { return dash_; }
  float dashOffset() const { return dashOffset_; }
  FillRule rule() const { return rule_; }

 private:
  std::vector<Cmd> cmds_;
  float trim_[2] = {0, 1};
  bool trimmed_ = false;
  LineCap cap_ = LineCap::Round;
  LineJoin join_ = LineJoin::Round;
  float miter_ = 0;
  std::vector<float> dash_;
  float dashOffset_ = 0;
  FillRule rule_ = FillRule::NonZero;
};

class Painter {
 public:
  // A painter for `rt`'s window (null in tests that paint without one);
  // `text` places glyphs and path masks.
  Painter(engine* rt, text::System* text);
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  // Drawing (logical pixels).
  void Fill(Rect box, float radius, Color c);
  void Stroke(Rect box, float radius, float width, Color c);
  void FillGradient(Rect box, float radius, const LinearGradient& g);
  void FillRadialGradient(Rect box, float radius, const RadialGradient& g);
  void FillPath(const Path& p, Color c);
  void StrokePath(const Path& p, float width, Color c);
  void StrokePathConicGradient(const Path& p, const ConicGradient& g, float width);
  // Clips whatever `fn` paints to the rounded box.
  void Clip(Rect box, float radius, const std::function<void()>& fn);
  // Frame requests: a repaint at frame time + d (the earliest wins);
  // continuous repaints at least at `fps` during the next frame.
  void After(Duration d);
  void AnimationFrameRate(float fps);
  Time Now() const;
  ui::Preferences Preferences() const;
  const ui::Theme& Theme() const;

  // --- the paint walk's side ---

  // Starts painting into `s`: clears it, sets its size (logical size ×
  // scale, rounded) and the painter's state.
  void begin(scene::Scene* s, float width, float height, float scale);
  // Continues painting into `s` as it is (a repaint-only frame).
  void resume(scene::Scene* s) { scene_ = s; }
  scene::Scene* target() const { return scene_; }
  float scale() const { return scale_; }

  // The multiplier of everything emitted (0..1).
  float opacity = 1;
  // The current clip: an axis-aligned device rectangle (the bounds of the
  // clips pushed so far).
  scene::Rect clip;
  // The device-space transform of the current element (not set: identity).
  scene::Affine transform;
  std::shared_ptr<const ui::Theme> theme;
  bool cull = true;           // skip children whose painted bounds miss the clip
  bool drawing = false;       // a Draw callback is running
  bool asked = false;         // ...and it asked for more frames
  bool outsideAsked = false;  // a frame was asked for outside any callback
  state* current = nullptr;
  // Set when a path mask found the atlas full: the frame is painted again
  // after making room.
  bool atlasFull = false;

  // The snapped device box of a logical box: corners rounded half away from
  // zero.
  scene::Rect snap(Rect box) const;
  // A fill op of the snapped box with four equal radii.
  scene::Op boxOp(Rect box, float radius) const;
  // Appends `op` with the painter's transform and opacity.
  scene::Op& emit(scene::Op op);
  // Whether the device box (before the transform) may show inside the clip.
  bool visible(const scene::Rect& r) const;
  // Pushes a rounded device clip (transformed) and narrows `clip`; answers
  // whether anything of it shows. Every pushClip is matched by popClip with
  // the clip it answered in `saved`.
  bool pushClip(const scene::Rect& r, const std::array<float, 4>& radii, scene::Rect& saved);
  void popClip(const scene::Rect& saved);
  // Punches the rounded box fully transparent (a native surface shows there).
  void Hole(Rect box, float radius);
  // Stops placed in the scene: at most 32, positions never decreasing.
  std::array<uint32_t, 2> placeStops(const std::vector<GradientStop>& s);
  // Gradient paints over the device box `r`.
  void linearPaint(scene::Op& op, const scene::Rect& r, const LinearGradient& g);
  void radialPaint(scene::Op& op, const scene::Rect& r, const RadialGradient& g);
  void conicPaint(scene::Op& op, const scene::Rect& r, const ConicGradient& g);
  // Sets op.Color (and the wide-colour entry when `c` is extended).
  void setColor(scene::Op& op, Color c);
  text::System* textSystem() const { return text_; }
  engine* runtime() const { return rt_; }
  pathScratch& paths() { return *paths_; }
  // The once-per-runtime warning about a path that was not drawn.
  void warnPath(const std::string& reason);
  // The warnings given (kept for runtimes' warning lists and tests).
  const std::vector<std::string>& pathWarnings() const { return warnings_; }

 private:
  void pathOp(const Path& p, float width, Color c, const ConicGradient* conic);
  void frameRequest();

  engine* rt_;
  text::System* text_;
  scene::Scene* scene_ = nullptr;
  float scale_ = 1;
  std::unique_ptr<pathScratch> paths_;
  std::vector<std::string> warnings_;
};

// The straight scene colour of a toolkit colour (extended channels dropped).
inline scene::Color sceneColor(Color c) { return scene::Color{c.R, c.G, c.B, c.A}; }

}  // namespace weft::ui
