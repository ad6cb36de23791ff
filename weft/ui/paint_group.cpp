#include "weft/ui/paint_group.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "weft/internal/scene/differ.h"
#include "weft/internal/scene/fold.h"
#include "weft/ui/node.h"
#include "weft/ui/opaque_cull.h"
#include "weft/ui/paint_walk.h"

namespace weft::ui {
namespace {

// A canvas larger than this on a side is cut off there (its renderer's
// target would be larger than any window).
constexpr int kMaxCanvasSide = 8192;

int clampedFloor(float v) { return int(std::clamp(std::floor(v), -1e9f, 1e9f)); }
int clampedCeil(float v) { return int(std::clamp(std::ceil(v), -1e9f, 1e9f)); }

}  // namespace

bool paintsAsGroup(const node* n, float ownOpacity) {
  if (n->extras().ps.blur > 0) return true;
  return ownOpacity < 1 && n->first != nullptr && n->ls.kind != Kind::Text;
}

std::shared_ptr<scene::Image> groupCanvases::take(uint64_t id, uint64_t paint) {
  auto fresh = [] {
    auto img = std::make_shared<scene::Image>();
    img->id = scene::NextImageID();
    img->version = 1;
    img->Scene = std::make_shared<scene::Scene>();
    return img;
  };
  entry& e = byId_[id];
  if (e.image && e.paint == paint) return fresh();  // the id is in use in this paint
  if (!e.image) e.image = fresh();
  e.paint = paint;
  return e.image;
}

void groupCanvases::sweep(uint64_t paint) {
  std::erase_if(byId_, [&](const auto& kv) { return kv.second.paint != paint; });
}

void startCanvas(scene::Scene& canvas, const scene::Scene& parent, const scene::TextParams& text) {
  canvas.Ops.clear();
  canvas.Glyphs.clear();
  canvas.Stops.clear();
  canvas.Effects.clear();
  canvas.Words.clear();
  canvas.Wide.clear();
  canvas.Canvases.clear();
  canvas.Width = canvas.Height = 0;
  canvas.Scale = parent.Scale;
  canvas.Zoom = parent.Zoom;
  canvas.Clear = canvas.Background = scene::Color{};
  canvas.Text = text;
  canvas.MaskAtlas = parent.MaskAtlas;
  canvas.ColorAtlas = parent.ColorAtlas;
  canvas.Drawn = scene::Point{};
}

scene::IRect drawnBounds(const scene::Scene& s) {
  std::vector<scene::IRect> bounds;
  scene::OpBounds(s, 1, bounds);
  scene::IRect u;
  for (size_t i = 0; i < s.Ops.size(); ++i) {
    const uint8_t k = s.Ops[i].Kind;
    if (k == scene::kPushClip || k == scene::kPopClip) continue;  // clips draw nothing
    u = u.Union(bounds[i]);
  }
  return u;
}

void shiftScene(scene::Scene& s, int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  const float fx = float(dx), fy = float(dy);
  const scene::Affine move = scene::Affine::Translate(fx, fy);
  for (scene::Op& op : s.Ops) {
    switch (op.Kind) {
      case scene::kPopClip:
        break;
      case scene::kHole:
      case scene::kEffect:
        // These never fold: an untransformed one moves its box itself.
        if (!op.Transform.Set) {
          op.Rect.X += fx;
          op.Rect.Y += fy;
        } else {
          op.Transform = move.Mul(op.Transform);
        }
        break;
      default:
        op.Transform = move.Mul(op.Transform);
        break;
    }
  }
  // Whole-pixel translations fold back into the ops' own geometry, so the
  // canvas draws through the renderers' untransformed paths as the window
  // would. Folding moves a glyph run's box too, but the painter leaves it
  // empty (its glyphs carry the geometry): it stays as painted, so a canvas
  // painted again at another origin compares equal to the last one.
  scene::FoldTranslations(s);
  for (scene::Op& op : s.Ops) {
    if (op.Kind == scene::kGlyphs && !op.Transform.Set && op.Rect.W == 0 && op.Rect.H == 0) {
      op.Rect.X -= fx;
      op.Rect.Y -= fy;
    }
  }
}

void paintWalk::group(const node* n) {
  const scene::Affine toParent = painter_.transform;
  const float opacity = painter_.opacity;
  // The group paints in its own device space: the clip is taken there.
  scene::Rect clip = painter_.clip;
  if (toParent.Set) {
    const std::optional<scene::Affine> inverse = toParent.Inverse();
    if (!inverse) return;  // flattened to nothing: nothing shows
    clip = inverse->Bounds(clip);
  }
  scene::Scene* parent = painter_.target();
  std::shared_ptr<scene::Image> canvas = canvases_.take(n->id, paintSerial_);
  scene::Scene& cs = *canvas->Scene;
  startCanvas(cs, *parent, textParams_);
  const openGroup outer = open_.empty() ? openGroup{} : open_.back();
  open_.push_back(openGroup{outer.toScene.Mul(toParent), outer.opacity * opacity});
  painter_.resume(&cs);
  painter_.transform = scene::Affine{};
  painter_.opacity = 1;
  painter_.clip = clip;
  body(n);
  open_.pop_back();
  painter_.resume(parent);
  // Hidden ops are dropped inside the canvas only: what the group covers
  // in its parent is covered translucently.
  if (painter_.cull) {
    std::vector<std::pair<size_t, size_t>> none;
    cullHidden(cs, none);
  }

  // The canvas covers what its ops draw inside the clip, on whole device
  // pixels, grown by the reach of its blur.
  scene::IRect b = drawnBounds(cs).Intersect(
      scene::IRect{clampedFloor(clip.X), clampedFloor(clip.Y), clampedCeil(clip.X + clip.W),
                   clampedCeil(clip.Y + clip.H)});
  if (b.Empty()) return;
  const float blur = n->extras().ps.blur * painter_.scale();
  if (blur > 0) {
    const int g = int(std::ceil(3 * blur));
    b = scene::IRect{b.X0 - g, b.Y0 - g, b.X1 + g, b.Y1 + g};
  }
  b.X1 = std::min(b.X1, b.X0 + kMaxCanvasSide);
  b.Y1 = std::min(b.Y1, b.Y0 + kMaxCanvasSide);
  shiftScene(cs, -b.X0, -b.Y0);
  const float w = float(b.X1 - b.X0), h = float(b.Y1 - b.Y0);
  cs.Width = b.X1 - b.X0;
  cs.Height = b.Y1 - b.Y0;

  scene::Op op;
  op.Kind = scene::kImage;
  op.Rect = scene::Rect{float(b.X0), float(b.Y0), w, h};
  op.Src = scene::Rect{0, 0, w, h};
  op.Image = std::move(canvas);
  op.Blur = blur;
  painter_.transform = toParent;
  painter_.opacity = opacity;
  painter_.emit(op);
}

}  // namespace weft::ui
