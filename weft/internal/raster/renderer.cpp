/*
 * Draws scenes into a B, G, R, A pixel target on the CPU. Renderer::draw diffs the scene against
 * the last frame and turns the result into damage rectangles, or into the whole target. It
 * reserves pixel memory when the size changes and hands the damage to Drawer::Draw. Drawer may
 * fold pure translations into a private copy of the scene, pre-blurs pictures and finds occluders,
 * then draws each area in horizontal bands across workers. CanvasRenderer keeps one Renderer per
 * canvas image id so that canvases are drawn before the scene that shows them. The free Render and
 * Over functions make one full draw with a fresh Drawer.
 */
#include "weft/internal/raster/renderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "weft/internal/raster/backdrop.h"
#include "weft/internal/raster/pool.h"
#include "weft/internal/scene/fold.h"
#include "weft/internal/scene/geometry.h"

namespace weft::raster {
namespace {

// An area, or a summed fill area, must supply this many pixels per extra worker.
constexpr int64_t kPixelsPerWorker = 131072;
constexpr int kBandRows = 64;
constexpr int kMinBandRows = 16;
constexpr size_t kMaxEstimateClips = 32;

}  // namespace

// Answers the worker count and sets `rows` to the band height. For example, h = 200 with no
// effects gives 64-row bands, so bands = 4. An area of 1000 × 200 gives 200000 / 131072 = 1, so
// one worker unless the overdraw estimate below raises it.
int Drawer::plan(const scene::Scene& s, const scene::IRect& area, bool effects, int& rows) const {
  const int c = Processors();
  const int h = area.Y1 - area.Y0;
  const int64_t pixels = area.Area();
  rows = effects ? kMinBandRows : kBandRows;
  int bands = (h + rows - 1) / rows;
  int workers = int(std::min<int64_t>({c, pixels / kPixelsPerWorker, bands}));
  workers = std::max(workers, 1);
  // Only a single-worker plan on a multi-core machine, with enough rows and more than three ops,
  // is worth the per-op scan.
  if (workers > 1 || c <= 1 || h < 32 || s.Ops.size() <= 3) return workers;
  // Small area but heavy overdraw: count the opaque fills that span several
  // bands, since their cost scales with their area, not the target's.
  const int fine = std::max((h + 2 * c - 1) / (2 * c), kMinBandRows);
  const int fineBands = (h + fine - 1) / fine;
  // Capping the running sum keeps it from overflowing, and the cap is never below the 4 × pixels
  // threshold tested at the end.
  const int64_t cap = std::max<int64_t>(4 * pixels, int64_t(c) * kPixelsPerWorker);
  int64_t sum = 0;
  std::vector<scene::IRect> clips;
  for (const scene::Op& op : s.Ops) {
    if (op.Kind == scene::kPushClip) {
      // A transformed clip or a clip stack this deep makes the estimate unreliable, so the first
      // plan stands.
      if (op.Transform.Set || clips.size() >= kMaxEstimateClips) return workers;
      const scene::IRect b = scene::RoundOut(op.Rect);
      // Each entry is the intersection of all clips pushed so far, so back() is the effective
      // clip.
      clips.push_back(clips.empty() ? b : clips.back().Intersect(b));
      continue;
    }
    if (op.Kind == scene::kPopClip) {
      if (!clips.empty()) clips.pop_back();
      continue;
    }
    // Only untransformed, opaque, solid fills at opacity 0 or 1 are counted.
    if (op.Kind != scene::kFill || op.Transform.Set || op.Paint != scene::kSolid ||
        op.Color.A != 255 || !(op.Opacity == 0 || op.Opacity == 1))
      continue;
    scene::IRect b = scene::RoundOut(op.Rect).Intersect(area);
    if (!clips.empty()) b = b.Intersect(clips.back());
    if (b.Empty()) continue;
    const int first = (b.Y0 - area.Y0) / fine, last = (b.Y1 - 1 - area.Y0) / fine;
    // A fill counts only if it crosses at least min(fineBands, c) fine bands, so that it keeps
    // several workers busy.
    if (last - first + 1 < std::min(fineBands, c)) continue;
    sum = std::min(sum + b.Area(), cap);
  }
  if (sum >= 4 * pixels && sum >= 2 * kPixelsPerWorker) {
    rows = fine;
    // Each kPixelsPerWorker of counted fill area buys a worker, and the result is never fewer than
    // two.
    workers = int(std::min<int64_t>({sum / kPixelsPerWorker, c, fineBands}));
    return std::max(workers, 2);
  }
  return workers;
}

void Drawer::preBlur(const Image& target, const scene::Scene& s,
                     std::span<const scene::IRect> bounds, std::span<const scene::IRect> areas) {
  pictures_.Update(target.W, target.H, s, bounds, areas, blurred_);
}

void Drawer::Draw(const Image& target, const scene::Scene& in, std::span<const scene::IRect> bounds,
                  std::span<const scene::IRect> areas, bool clear) {
  const scene::Scene* s = &in;
  // The scene is copied into folded_ only when some op has a pure translation to fold.
  if (scene::FoldTranslationsEnabled()) {
    bool any = false;
    for (const scene::Op& op : in.Ops)
      any = any || (op.Transform.Set && op.Transform.PureTranslation());
    if (any) {
      folded_.Ops.assign(in.Ops.begin(), in.Ops.end());
      folded_.Glyphs.assign(in.Glyphs.begin(), in.Glyphs.end());
      folded_.Stops = in.Stops;
      folded_.Effects = in.Effects;
      folded_.Words = in.Words;
      folded_.Drawn = in.Drawn;
      folded_.Width = in.Width, folded_.Height = in.Height, folded_.Clear = in.Clear;
      folded_.Text = in.Text, folded_.MaskAtlas = in.MaskAtlas, folded_.ColorAtlas = in.ColorAtlas;
      scene::FoldTranslations(folded_);
      s = &folded_;
    }
  }
  preBlur(target, *s, bounds, areas);
  Occluders(*s, occluders_);
  // Effects with a CPU implementation split the list: everything before one
  // is drawn first (in every band), so that the effect can read it.
  splits_.clear();
  for (size_t i = 0; i < s->Ops.size(); i++)
    if (CPUEffect(*s, s->Ops[i])) splits_.push_back(i);
  for (const scene::IRect& a : areas) {
    const scene::IRect area = a.Intersect(scene::IRect{0, 0, target.W, target.H});
    if (area.Empty()) continue;
    int rows = kBandRows;
    const int workers = plan(*s, area, !splits_.empty(), rows);
    last_workers_ = workers;
    // The worker pool only grows, so workers keep their scratch across areas.
    if (int(workers_.size()) < workers) workers_.resize(size_t(workers));
    const int bands = (area.Y1 - area.Y0 + rows - 1) / rows;
    // Only the first range drawn in an area clears it, when `clear` is set.
    bool cleared = !clear;
    auto range = [&](size_t from, size_t to) {
      const bool c = !cleared;
      cleared = true;
      if (workers <= 1) {
        workers_[0].Render(target, *s, bounds, blurred_, area, from, to, c, occluders_);
        return;
      }
      // Each band covers `rows` rows of the area, and the last band is cut at area.Y1.
      RunBands(workers, bands, [&](int who, int b) {
        const scene::IRect band{area.X0, area.Y0 + b * rows, area.X1,
                                std::min(area.Y1, area.Y0 + (b + 1) * rows)};
        workers_[size_t(who)].Render(target, *s, bounds, blurred_, band, from, to, c, occluders_);
      });
    };
    size_t from = 0;
    for (size_t e : splits_) {
      const scene::Op& op = s->Ops[e];
      // If `bounds` has no entry for this op, its transformed rectangle is rounded out instead.
      const scene::IRect box =
          e < bounds.size() ? bounds[e] : scene::RoundOut(op.Transform.Bounds(op.Rect));
      // The effect is skipped here because it misses this area; its op is then drawn as part of
      // the next range.
      if (!box.Overlaps(area)) continue;
      range(from, e);
      const scene::EffectOp& fx = s->Effects[op.Start];
      const bool behind = fx.Effect->Backdrop;
      // A backdrop effect reads a blurred copy of what is already drawn under its box, so that
      // copy is made after the preceding range.
      if (behind) {
        const scene::Rect r{float(box.X0), float(box.Y0), float(box.X1 - box.X0),
                            float(box.Y1 - box.Y0)};
        const scene::Backdrop bd = scene::BackdropOf(target.W, target.H, r, fx.Blur, s->Drawn);
        BlurDown(target, bd.Area, bd, backdrop_);
      }
      // Workers see the backdrop only while the effect op itself is drawn.
      for (Worker& w : workers_) w.SetBackdrop(behind ? &backdrop_ : nullptr);
      range(e, e + 1);
      for (Worker& w : workers_) w.SetBackdrop(nullptr);
      from = e + 1;
    }
    // Ops after the last split, or all ops when there are none.
    range(from, s->Ops.size());
  }
}

struct CanvasRenderer::Canvas {
  Renderer renderer;
  uint64_t seen = 0;
};

CanvasRenderer::CanvasRenderer() = default;
CanvasRenderer::~CanvasRenderer() = default;

void CanvasRenderer::Release() { canvases_.clear(); }

Renderer::Renderer() { differ_.Reach = 1; }
Renderer::~Renderer() = default;

void CanvasRenderer::Render(const scene::Scene& s) {
  frame_++;
  s.EachCanvas([&](scene::Image& img) {
    if (!img.Scene) return;
    auto& slot = canvases_[img.id];
    if (!slot) slot = std::make_unique<Canvas>();
    // Stamping with the frame number marks the canvas as shown, and the erase below drops canvases
    // not stamped this frame.
    slot->seen = frame_;
    const std::span<const scene::IRect> dmg = slot->renderer.draw(*img.Scene);
    const Image& t = slot->renderer.Target();
    const size_t bytes = size_t(t.W) * t.H * 4;
    // No damage and an image of matching size means the pixels are current, so the copy and the
    // version bump are skipped.
    if (dmg.empty() && img.Pix.size() == bytes && img.W == t.W && img.H == t.H) return;
    img.W = t.W;
    img.H = t.H;
    img.Pix.resize(bytes);
    const std::vector<uint8_t> rgba = t.RGBA();
    std::memcpy(img.Pix.data(), rgba.data(), bytes);
    img.version++;
    img.PixVersion = img.version;
  });
  std::erase_if(canvases_, [&](const auto& kv) { return kv.second->seen != frame_; });
}

std::span<const scene::IRect> Renderer::Render(const scene::Scene& s) {
  // Canvases render first so that their images are current when this scene samples them.
  canvases_.Render(s);
  return draw(s);
}

std::span<const scene::IRect> Renderer::draw(const scene::Scene& s) {
  // Sizes are clamped to [0, 65536].
  const int w = int(std::clamp<int64_t>(s.Width, 0, 1 << 16));
  const int h = int(std::clamp<int64_t>(s.Height, 0, 1 << 16));
  scene::Differ::Result r = differ_.Diff(s);
  // A diff that fails or a size change forces a full redraw.
  bool full = !r.ok || w != target_.W || h != target_.H;
  damage_.assign(r.damage.begin(), r.damage.end());
  if (!full) damage_ = differ_.AddBackdrops(s, std::move(damage_));
  int64_t area = 0;
  for (const scene::IRect& d : damage_) area += d.Area();
  // Damage covering half the target or more is redrawn whole. For example, 5000 damaged pixels of
  // a 100 × 100 target triggers a full redraw.
  if (area * 2 >= int64_t(w) * h) full = true;
  if (w != target_.W || h != target_.H) {
    const size_t bytes = size_t(w) * h * 4;
    if (!memory_.Reserve(bytes)) {
      // Nothing to draw into; the next frame tries again.
      target_ = Image{};
      differ_.Invalidate();
      damage_.clear();
      return damage_;
    }
    target_ = Image{w, h, w * 4, memory_.Data()};
  }
  if (full) damage_.assign(1, scene::IRect{0, 0, w, h});
  if (w > 0 && h > 0) drawer_.Draw(target_, s, differ_.Bounds(), damage_, true);
  differ_.Remember(s);
  // A zero-sized target reports no damage, yet the scene is still remembered.
  if (w == 0 || h == 0) damage_.clear();
  return damage_;
}

void Renderer::Invalidate() { differ_.Invalidate(); }

void Renderer::Release() {
  memory_.Free();
  target_ = Image{};
  differ_.Release();
  damage_ = {};
  canvases_.Release();
  drawer_ = Drawer{};
}

namespace {

// A fresh Drawer draws the whole image as a single area, with per-op bounds computed anew.
void draw(const Image& image, const scene::Scene& s, bool clear) {
  std::vector<scene::IRect> bounds;
  scene::OpBounds(s, 1, bounds);
  Drawer d;
  const scene::IRect all{0, 0, image.W, image.H};
  d.Draw(image, s, bounds, std::span<const scene::IRect>(&all, 1), clear);
}

// Renders every canvas `s` shows into its image, inner canvases first.
void drawCanvases(const scene::Scene& s) {
  // Nothing is cached here: every shown canvas is redrawn and its version bumped.
  s.EachCanvas([](scene::Image& img) {
    if (!img.Scene) return;
    const int w = int(std::clamp<int64_t>(img.Scene->Width, 0, 1 << 16));
    const int h = int(std::clamp<int64_t>(img.Scene->Height, 0, 1 << 16));
    OwnedImage out(w, h);
    if (w > 0 && h > 0) draw(out.image, *img.Scene, true);
    img.W = w;
    img.H = h;
    img.Pix = out.image.RGBA();
    img.version++;
    img.PixVersion = img.version;
  });
}

}  // namespace

void Render(const Image& image, const scene::Scene& s) {
  drawCanvases(s);
  draw(image, s, true);
}

void Over(const Image& image, const scene::Scene& s) {
  drawCanvases(s);
  draw(image, s, false);
}

}  // namespace weft::raster
