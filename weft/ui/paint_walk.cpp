#include "weft/ui/paint_walk.h"

#include <algorithm>
#include <cmath>

#include "weft/internal/scene/geometry.h"
#include "weft/internal/text/system.h"
#include "weft/ui/engine.h"
#include "weft/ui/opaque_cull.h"
#include "weft/ui/picture_cache.h"
#include "weft/ui/state.h"

namespace weft::ui {
namespace {

// Beyond this a clip along one axis only leaves the other axis open.
constexpr float kOpen = 1e7f;

// The element's own transform about its centre, in device pixels: the
// Rotate and Scale calls composed in call order (on an icon a rotation turns
// the drawing inside its box instead, see paintWalk::icon).
scene::Affine localTransform(const node* n, float scale) {
  const auto& ops = n->extras().transforms;
  scene::Affine m;
  for (const transformOp& t : ops) {
    if (t.rotate && n->ls.kind == Kind::Icon) continue;
    const scene::Affine step = t.rotate ? scene::Rotation(t.a) : scene::Affine::Scale(t.a, t.b);
    m = m.Mul(step);
  }
  if (!m.Set) return m;
  const float cx = (n->x + n->w / 2) * scale, cy = (n->y + n->h / 2) * scale;
  return scene::Affine::Translate(cx, cy).Mul(m).Mul(scene::Affine::Translate(-cx, -cy));
}

// The farthest any outer shadow reaches beyond the box.
float shadowReach(const node* n) {
  float reach = 0;
  for (const shadow& s : n->extras().ps.shadows) {
    if (!s.inset) {
      reach = std::max(reach, std::fabs(s.x) + std::fabs(s.y) + s.blur + s.spread);
    }
  }
  return reach;
}

std::array<float, 4> scaled(const std::array<float, 4>& v, float s) {
  return {v[0] * s, v[1] * s, v[2] * s, v[3] * s};
}

bool anyBorder(const node* n) {
  const auto& b = n->ls.border;
  return (b[0] > 0 || b[1] > 0 || b[2] > 0 || b[3] > 0) && n->extras().ps.borderColor.A > 0;
}

}  // namespace

paintWalk::paintWalk(engine* rt, text::System* text)
    : rt_(rt), text_(text), painter_(rt, text), pictures_(std::make_unique<pictureCache>()) {}

paintWalk::~paintWalk() = default;

const scene::Scene& paintWalk::paint(bool repaintOnly) {
  const ContentSize sz = repaintOnly
                             ? rt_->paintedSize
                             : ContentSize{rt_->build.width, rt_->build.height, rt_->build.scale};
  std::shared_ptr<const Theme> theme = rt_->build.theme ? rt_->build.theme : rt_->defaultTheme;
  if (repaintOnly && !rt_->lookDue && !wholeNext_ && repaintParts()) return *out_;
  return paintTree(rt_->build.root, sz.W, sz.H, sz.Scale, std::move(theme));
}

const scene::Scene& paintWalk::paintTree(const node* root, float width, float height, float scale,
                                         std::shared_ptr<const Theme> theme) {
  ++frame_;
  if (text_ != nullptr) text_->BeginFrame();
  // A full atlas is made room in and the frame painted again, at most twice.
  textParams_ = text_ != nullptr ? text_->TextParams() : scene::TextParams{};
  for (int attempt = 0;; ++attempt) {
    ++paintSerial_;
    open_.clear();
    partsInGroup_ = false;
    painter_.begin(&scene_, width, height, scale);
    painter_.theme = theme;
    painter_.outsideAsked = false;
    parts_.clear();
    const Color bg = theme ? theme->Background : Color{};
    scene_.Clear = scene_.Background = sceneColor(bg);
    if (text_ != nullptr) {
      scene_.MaskAtlas = text_->MaskAtlas();
      scene_.ColorAtlas = text_->ColorAtlas();
    }
    lifted_.clear();
    if (root != nullptr) element(root);
    for (size_t i = 0; i < lifted_.size(); ++i) {  // one may lift others inside it
      const liftedElement l = lifted_[i];
      painter_.opacity = l.opacity;
      painter_.transform = l.transform;
      painter_.theme = l.theme;
      painter_.current = l.current;
      lifting_ = l.n;
      element(l.n);
    }
    lifting_ = nullptr;
    if (painter_.cull) {
      std::vector<std::pair<size_t, size_t>> keep;
      for (const animatedPart& p : parts_) keep.emplace_back(p.opBegin, p.opEnd);
      cullHidden(scene_, keep);
      for (size_t i = 0; i < parts_.size(); ++i) {
        parts_[i].opBegin = keep[i].first;
        parts_[i].opEnd = keep[i].second;
      }
    }
    const bool full = text_ != nullptr && (painter_.atlasFull || text_->Full());
    if (!full || attempt >= 2) break;
    text_->MakeRoom();
  }
  canvases_.sweep(paintSerial_);
  finish(scene_);
  return scene_;
}

void paintWalk::finish(scene::Scene& s) {
  if (text_ != nullptr) {
    s.Text = text_->TextParams();
    text_->EndFrame();
  }
  pictures_->endFrame(frame_);
  wholeNext_ = painter_.outsideAsked;
  out_ = &s;
}

bool paintWalk::repaintParts() {
  if (parts_.empty() || partsInGroup_) return false;
  ++frame_;
  if (text_ != nullptr) text_->BeginFrame();
  rep_.Width = scene_.Width;
  rep_.Height = scene_.Height;
  rep_.Scale = scene_.Scale;
  rep_.Zoom = scene_.Zoom;
  rep_.Clear = scene_.Clear;
  rep_.Background = scene_.Background;
  rep_.MaskAtlas = scene_.MaskAtlas;
  rep_.ColorAtlas = scene_.ColorAtlas;
  rep_.Glyphs = scene_.Glyphs;
  rep_.Stops = scene_.Stops;
  rep_.Wide = scene_.Wide;
  rep_.Ops.clear();
  painter_.resume(&rep_);
  painter_.outsideAsked = false;
  size_t from = 0;
  for (const animatedPart& p : parts_) {
    rep_.Ops.insert(rep_.Ops.end(), scene_.Ops.begin() + long(from),
                    scene_.Ops.begin() + long(p.opBegin));
    painter_.opacity = p.opacity;
    painter_.transform = p.transform;
    painter_.clip = p.clip;
    painter_.theme = p.theme;
    painter_.current = p.st;
    painter_.drawing = true;
    p.draw(painter_, p.box);
    painter_.drawing = painter_.asked = false;
    from = p.opEnd;
  }
  rep_.Ops.insert(rep_.Ops.end(), scene_.Ops.begin() + long(from), scene_.Ops.end());
  finish(rep_);
  return true;
}

void paintWalk::callback(const DrawFunc& f, const Rect& box) {
  if (!f) return;
  const size_t begin = painter_.target()->Ops.size();
  const float opacity = painter_.opacity;
  const scene::Affine transform = painter_.transform;
  const scene::Rect clip = painter_.clip;
  painter_.drawing = true;
  painter_.asked = false;
  f(painter_, box);
  if (painter_.asked && !open_.empty()) {
    partsInGroup_ = true;  // its ops are in a canvas: repaints paint the tree
  } else if (painter_.asked) {
    parts_.push_back(animatedPart{begin, scene_.Ops.size(), f, box, opacity, transform, clip,
                                  painter_.theme, painter_.current});
  }
  painter_.drawing = painter_.asked = false;
}

void paintWalk::element(const node* n) {
  if (n->ls.hidden || !n->laidOut) return;
  if (n->has(PropLifted) && n != lifting_) {
    // Kept with the scene-space transform and opacity: a lifted element
    // inside a group is painted outside it, in the window's scene.
    scene::Affine t = painter_.transform;
    float o = painter_.opacity;
    if (!open_.empty()) {
      t = open_.back().toScene.Mul(t);
      o *= open_.back().opacity;
    }
    lifted_.push_back(liftedElement{n, o, t, painter_.theme, painter_.current});
    return;
  }
  const nodeExtras& x = n->extras();
  const saved before{painter_.opacity, painter_.transform, painter_.theme, painter_.clip,
                     painter_.current};
  painter_.current = n->st;

  // 1. Transform and theme.
  if (n->hasExtras()) {
    if (!x.transforms.empty()) {
      const scene::Affine local = localTransform(n, painter_.scale());
      if (local.Set) painter_.transform = painter_.transform.Mul(local);
    }
    if (x.theme) painter_.theme = x.theme;
  }

  // 4. Opacity: a disabled element is dimmed to half unless the theme says
  // otherwise. A translucent element with children is painted as a group
  // (its children blend with each other at full strength, then the group
  // once with what lies below); a childless one multiplies its opacity into
  // its ops.
  float own = x.ps.opacity;
  if (n->has(PropDisabled) && !painter_.Theme().DisableAutoDimming) own *= 0.5f;
  painter_.opacity *= own;
  if (painter_.opacity > 0.001f) {
    if (paintsAsGroup(n, own)) {
      group(n);
    } else {
      body(n);
    }
  }

  // 9. Restore.
  painter_.opacity = before.opacity;
  painter_.transform = before.transform;
  painter_.theme = before.theme;
  painter_.clip = before.clip;
  painter_.current = before.current;
}

void paintWalk::body(const node* n) {
  const nodeExtras& x = n->extras();
  const float s = painter_.scale();

  // 5. Visibility: the box grown by what its shadows and rings may reach.
  const Rect logical{n->x, n->y, n->w, n->h};
  const scene::Rect box = painter_.snap(logical);
  const float reach = (4 + shadowReach(n)) * s;
  const bool clipsX = n->has(PropClipX), clipsY = n->has(PropClipY);
  const bool shows =
      !painter_.cull || painter_.visible(scene::Rect{box.X - reach, box.Y - reach,
                                                     box.W + 2 * reach, box.H + 2 * reach});
  // Culling: an element that cannot show and keeps its children inside its
  // own box (or has none) is skipped with them.
  if (!shows && (n->first == nullptr || (clipsX && clipsY) || n->ls.kind == Kind::Text)) return;

  // 6. The element itself.
  const bool deferBorder = (clipsX || clipsY) && anyBorder(n);
  if (shows) {
    shadows(n, box, false);
    background(n, box, !deferBorder);
    shadows(n, box, true);
    if (x.draw) callback(x.draw, logical);
    switch (n->ls.kind) {
      case Kind::Text:
        text(n);
        break;
      case Kind::Image:
        image(n);
        break;
      case Kind::Icon:
        icon(n);
        break;
      case Kind::TextInput:
        textInput(n);
        break;
      case Kind::Box:
        break;
    }
  }

  // 7. Children (a text's children are part of its inline run), in flow
  // first, then the absolutely positioned ones.
  if (n->ls.kind != Kind::Text && n->first != nullptr) {
    scene::Rect savedClip;
    bool open = true;
    const bool clips = clipsX || clipsY;
    if (clips) {
      const scene::InnerShape inner =
          scene::InnerRadii(box, scaled(x.ps.radii, s), scaled(n->ls.border, s));
      scene::Rect r = inner.box;
      if (!clipsX) r.X = -kOpen, r.W = 2 * kOpen;
      if (!clipsY) r.Y = -kOpen, r.H = 2 * kOpen;
      open =
          painter_.pushClip(r, clipsX && clipsY ? inner.radii : std::array<float, 4>{}, savedClip);
    }
    if (open) {
      for (const node* k = n->first; k != nullptr; k = k->next) {
        if (!k->ls.absolute) element(k);
      }
      for (const node* k = n->first; k != nullptr; k = k->next) {
        if (k->ls.absolute) element(k);
      }
    }
    if (clips) painter_.popClip(savedClip);
  }

  // 8. The border of a clipping element goes over its children; then the
  // draw-after callback and the focus ring.
  if (shows) {
    if (n->ls.scrollX || n->ls.scrollY) scrollbars(n);
    if (deferBorder) {
      scene::Op op;
      op.Kind = scene::kFill;
      op.Rect = box;
      op.Radii = scaled(x.ps.radii, s);
      op.Border = scaled(n->ls.border, s);
      op.BorderColor = sceneColor(x.ps.borderColor);
      painter_.emit(op);
    }
    if (x.drawAfter) callback(x.drawAfter, logical);
    focusRing(n, box);
  }
}

void paintWalk::background(const node* n, const scene::Rect& box, bool withBorder) {
  const paintStyle& ps = n->extras().ps;
  const bool border = withBorder && anyBorder(n);
  if (ps.background.A == 0 && !border) return;
  const float s = painter_.scale();
  scene::Op op;
  op.Kind = scene::kFill;
  op.Rect = box;
  op.Radii = scaled(ps.radii, s);
  painter_.setColor(op, ps.background);
  if (border) {
    op.Border = scaled(n->ls.border, s);
    op.BorderColor = sceneColor(ps.borderColor);
  }
  painter_.emit(op);
}

void paintWalk::shadows(const node* n, const scene::Rect& box, bool inset) {
  const paintStyle& ps = n->extras().ps;
  const float s = painter_.scale();
  const std::array<float, 4> radii = scaled(ps.radii, s);
  for (const shadow& sh : ps.shadows) {
    if (sh.inset != inset || sh.color.A == 0) continue;
    scene::Op op;
    op.Kind = scene::kShadow;
    op.Color = sceneColor(sh.color);
    op.Blur = sh.blur * s;
    const float dx = sh.x * s, dy = sh.y * s, spread = sh.spread * s;
    if (!inset) {
      // The shape moved and grown by the spread (sharp corners stay sharp),
      // cast by the element's own box.
      op.Rect = scene::Rect{box.X + dx - spread, box.Y + dy - spread, box.W + 2 * spread,
                            box.H + 2 * spread};
      for (int i = 0; i < 4; ++i) {
        op.Radii[i] = radii[i] != 0 ? std::max(radii[i] + spread, 0.f) : 0.f;
      }
      op.Cast = box;
      op.CastRadii = radii;
    } else {
      // Inside the box: the hole is the box moved and shrunk by the spread.
      op.Inset = true;
      op.Rect = box;
      op.Radii = radii;
      op.Cast = scene::Rect{box.X + dx + spread, box.Y + dy + spread,
                            std::max(box.W - 2 * spread, 0.f), std::max(box.H - 2 * spread, 0.f)};
      for (int i = 0; i < 4; ++i) op.CastRadii[i] = std::max(radii[i] - spread, 0.f);
    }
    painter_.emit(op);
  }
}

void paintWalk::focusRing(const node* n, const scene::Rect& box) {
  if (rt_ == nullptr || !n->has(PropFocusable) || n->has(PropTextInput) ||
      n->has(PropNoFocusRing)) {
    return;
  }
  if (n->id != rt_->focused || !rt_->focusVisible || !rt_->windowFocused) return;
  const Theme& t = painter_.Theme();
  const float s = painter_.scale();
  const float w = (t.FocusRingWidth > 0 ? t.FocusRingWidth : 2) * s;
  const float grow = t.FocusRingOffset * s + w;
  const scene::Rect r{box.X - grow, box.Y - grow, box.W + 2 * grow, box.H + 2 * grow};
  if (r.Empty()) return;
  scene::Op op;
  op.Kind = scene::kFill;
  op.Rect = r;
  const std::array<float, 4> radii = scaled(n->extras().ps.radii, s);
  for (int i = 0; i < 4; ++i) op.Radii[i] = std::max(radii[i] + grow, 0.f);
  op.Border = {w, w, w, w};
  op.BorderColor = sceneColor(t.Focus);
  painter_.emit(op);
}

void paintWalk::scrollbars(const node* n) {
  // A thumb along each scrolling axis whose content overflows, inside the
  // padding box: its length the visible share of the content (at least the
  // style's minimum), its place the scroll position.
  if (n->st == nullptr) return;
  const Theme& t = painter_.Theme();
  const ScrollbarStyle& sb = t.Scrollbars;
  const float width = sb.Width > 0 ? sb.Width : (t.ScrollbarWidth > 0 ? t.ScrollbarWidth : 6);
  const float minThumb = sb.MinThumb > 0 ? sb.MinThumb : 2 * width;
  const Color color = sb.Thumb.A > 0 ? sb.Thumb : t.Scrollbar;
  const auto& b = n->ls.border;
  const float x0 = n->x + b[Left], y0 = n->y + b[Top];
  const float w = n->w - b[Left] - b[Right], h = n->h - b[Top] - b[Bottom];
  const float radius = sb.Radius > 0 ? sb.Radius : width / 2;
  if (n->ls.scrollY && n->contentH > n->h + 0.5f && h > minThumb) {
    const float len = std::max(h * n->h / n->contentH, minThumb);
    const float at = n->st->scrollY / std::max(n->contentH - n->h, 1.f) * (h - len);
    painter_.Fill(Rect{x0 + w - width - 2, y0 + at, width, len}, radius, color);
  }
  if (n->ls.scrollX && n->contentW > n->w + 0.5f && w > minThumb) {
    const float len = std::max(w * n->w / n->contentW, minThumb);
    const float at = n->st->scrollX / std::max(n->contentW - n->w, 1.f) * (w - len);
    painter_.Fill(Rect{x0 + at, y0 + h - width - 2, len, width}, radius, color);
  }
}

void attachPainter(engine& rt, text::System& text) {
  auto walk = std::make_shared<paintWalk>(&rt, &text);
  rt.paintStep = [walk](engine& e, bool repaintOnly) {
    e.paintedScene = &walk->paint(repaintOnly);
  };
}

}  // namespace weft::ui
