// The painter's immediate operations: rounded boxes, clips, holes and frame
// requests. Gradients are in gradient.cpp, paths in painter_path.cpp.
#include "weft/ui/painter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "weft/ui/engine.h"
#include "weft/ui/path_mask.h"

namespace weft::ui {

Painter::Painter(engine* rt, text::System* text)
    : rt_(rt), text_(text), paths_(std::make_unique<pathScratch>()) {}

Painter::~Painter() = default;

// Clears every array of the scene and resets the painter's own state, so each frame starts from
// nothing. A scale of zero or below is treated as 1. The device size is the logical size times the
// scale, rounded: 100.4 × 1.5 = 150.6 gives a width of 151.
void Painter::begin(scene::Scene* s, float width, float height, float scale) {
  scene_ = s;
  scale_ = scale > 0 ? scale : 1;
  s->Ops.clear();
  s->Glyphs.clear();
  s->Stops.clear();
  s->Effects.clear();
  s->Words.clear();
  s->Wide.clear();
  s->Canvases.clear();
  s->Width = std::lround(width * scale_);
  s->Height = std::lround(height * scale_);
  s->Scale = scale_;
  s->Zoom = 1;
  opacity = 1;
  // The clip starts as the whole device window; pushClip only ever narrows it from here.
  clip = scene::Rect{0, 0, float(s->Width), float(s->Height)};
  transform = scene::Affine{};
  drawing = asked = atlasFull = false;
  current = nullptr;
}

// Each edge is rounded on its own and the size is taken from the rounded edges, so adjacent boxes
// meet without gaps. At scale 1.5, X 0.3 and W 1 give x0 = round(0.45) = 0 and x1 = round(1.95) =
// 2, so the width is 2.
scene::Rect Painter::snap(Rect box) const {
  // std::round rounds halves away from zero.
  const float x0 = std::round(box.X * scale_), y0 = std::round(box.Y * scale_);
  const float x1 = std::round((box.X + box.W) * scale_);
  const float y1 = std::round((box.Y + box.H) * scale_);
  return scene::Rect{x0, y0, x1 - x0, y1 - y0};
}

// Opacity is written only below 1, so an opaque op keeps the Opacity it came with (0 for a fresh
// op). The returned reference is valid only until the next op is appended.
scene::Op& Painter::emit(scene::Op op) {
  op.Transform = transform;
  if (opacity < 1) op.Opacity = opacity;
  scene_->Ops.push_back(std::move(op));
  return scene_->Ops.back();
}

// The strict comparisons make a box that only touches the clip's edge count as not visible. For
// example, a box ending at x 50 against a clip starting at x 50 is hidden.
bool Painter::visible(const scene::Rect& r) const {
  const scene::Rect b = transform.Bounds(r);
  return b.X < clip.X + clip.W && b.Y < clip.Y + clip.H && b.X + b.W > clip.X && b.Y + b.H > clip.Y;
}

void Painter::setColor(scene::Op& op, Color c) {
  op.Color = sceneColor(c);
  // The wide-colour table is capped at 0xffff entries; past that, the op keeps only its straight
  // colour. The stored value is the table size after the push, so the first entry gives 1.
  if (!c.Wide() || scene_->Wide.size() >= 0xffff) return;
  scene::WideColors w;
  float r, g, b;
  toWide(c, r, g, b);
  w.Color = {r, g, b, c.A / 255.f};
  w.Set = true;
  scene_->Wide.push_back(w);
  op.Wide = static_cast<uint16_t>(scene_->Wide.size());
}

scene::Op Painter::boxOp(Rect box, float radius) const {
  scene::Op op;
  op.Kind = scene::kFill;
  op.Rect = snap(box);
  const float r = radius * scale_;
  op.Radii = {r, r, r, r};
  return op;
}

void Painter::Fill(Rect box, float radius, Color c) {
  scene::Op op = boxOp(box, radius);
  setColor(op, c);
  emit(op);
}

void Painter::Stroke(Rect box, float radius, float width, Color c) {
  scene::Op op = boxOp(box, radius);
  const float w = width * scale_;
  op.Border = {w, w, w, w};
  op.BorderColor = sceneColor(c);
  emit(op);
}

// The rectangle is already in device pixels, and the op is appended without emit, so opacity never
// applies to clips. The new clip is the intersection of the old one with the transformed bounds;
// an empty intersection gets zero size and answers false.
bool Painter::pushClip(const scene::Rect& r, const std::array<float, 4>& radii,
                       scene::Rect& saved) {
  saved = clip;
  scene::Op op;
  op.Kind = scene::kPushClip;
  op.Rect = r;
  op.Radii = radii;
  op.Transform = transform;
  scene_->Ops.push_back(op);
  const scene::Rect b = transform.Bounds(r);
  const float x0 = std::max(clip.X, b.X), y0 = std::max(clip.Y, b.Y);
  const float x1 = std::min(clip.X + clip.W, b.X + b.W);
  const float y1 = std::min(clip.Y + clip.H, b.Y + b.H);
  clip = scene::Rect{x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
  return x1 > x0 && y1 > y0;
}

void Painter::popClip(const scene::Rect& saved) {
  scene::Op op;
  op.Kind = scene::kPopClip;
  scene_->Ops.push_back(op);
  clip = saved;
}

// popClip runs even when the clip is empty and `fn` is skipped, so every push op in the scene has
// its pop.
void Painter::Clip(Rect box, float radius, const std::function<void()>& fn) {
  const float r = radius * scale_;
  scene::Rect saved;
  if (pushClip(snap(box), {r, r, r, r}, saved) && fn) fn();
  popClip(saved);
}

// The op is appended directly rather than through emit, so the painter's opacity never weakens a
// hole.
void Painter::Hole(Rect box, float radius) {
  scene::Op op = boxOp(box, radius);
  op.Kind = scene::kHole;
  op.Transform = transform;
  scene_->Ops.push_back(op);
}

// Inside a Draw callback, a request only marks that callback as animated. Outside one, the runtime
// is told to repaint everything, because no recorded part could redo it.
void Painter::frameRequest() {
  if (drawing) {
    asked = true;
  } else {
    outsideAsked = true;
    if (rt_ != nullptr) rt_->fullRepaint = true;
  }
}

void Painter::After(Duration d) {
  if (rt_ != nullptr) rt_->repaintAfter(d);
  frameRequest();
}

void Painter::AnimationFrameRate(float fps) {
  if (rt_ != nullptr) rt_->animationFrameRate(fps);
  frameRequest();
}

Time Painter::Now() const { return rt_ != nullptr ? rt_->build.now : 0; }

Preferences Painter::Preferences() const { return rt_ != nullptr ? rt_->prefs : ui::Preferences{}; }

// Without a theme, a single light theme made on first use is answered.
const Theme& Painter::Theme() const {
  static const std::shared_ptr<ui::Theme> fallback = LightTheme();
  return theme ? *theme : *fallback;
}

// Only the first reason is kept and printed for this painter. The runtime's list drops its oldest
// entries to stay at 50.
void Painter::warnPath(const std::string& reason) {
  if (!warnings_.empty()) return;  // once per runtime
  const std::string msg = "weft: a path was not drawn: " + reason;
  std::fprintf(stderr, "%s\n", msg.c_str());
  warnings_.push_back(msg);
  if (rt_ != nullptr) {
    rt_->warnings_.push_back(msg);
    while (rt_->warnings_.size() > 50) rt_->warnings_.pop_front();
  }
}

}  // namespace weft::ui
