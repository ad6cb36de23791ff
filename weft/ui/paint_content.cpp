// The content of text, image and icon elements: glyph runs from the text
// system, bitmaps fitted into the content box, icons rasterised by the SVG
// engine.
#include <algorithm>
#include <cmath>

#include "weft/internal/svg/doc.h"
#include "weft/internal/text/system.h"
#include "weft/ui/editor.h"
#include "weft/ui/engine.h"
#include "weft/ui/paint_walk.h"
#include "weft/ui/picture_cache.h"
#include "weft/ui/text_input.h"
#include "weft/ui/text_system_measurer.h"

namespace weft::ui {
namespace {

constexpr float kOpen = 1e7f;

// The content box (inside border and padding) in logical pixels.
Rect contentBox(const node* n) {
  const auto& b = n->ls.border;
  const auto& p = n->ls.pad;
  return Rect{n->x + b[Left] + p[Left], n->y + b[Top] + p[Top],
              std::max(n->w - b[Left] - b[Right] - p[Left] - p[Right], 0.f),
              std::max(n->h - b[Top] - b[Bottom] - p[Top] - p[Bottom], 0.f)};
}

// Colours the glyphs of one line by the inline spans their clusters fall in,
// when the text system gave one glyph per drawable layout glyph.
void colourSpans(const node* n, const text::Line& line, scene::Glyph* out, size_t count) {
  const auto& spans = n->extras().spans;
  size_t drawable = 0;
  for (const text::Glyph& g : line.Glyphs) drawable += (!g.Object && g.Font != nullptr) ? 1 : 0;
  if (drawable != count) return;
  size_t k = 0;
  for (const text::Glyph& g : line.Glyphs) {
    if (g.Object || g.Font == nullptr) continue;
    for (const auto& sp : spans) {
      if (g.Cluster < sp.end) {
        out[k].Color = sceneColor(sp.ts.color);
        break;
      }
    }
    ++k;
  }
}

}  // namespace

void paintWalk::text(const node* n) {
  if (text_ == nullptr || n->textLayout == nullptr) return;
  const text::Layout* l = TextSystemMeasurer::NativeLayout(*n->textLayout);
  if (l == nullptr || (n->ts.color.A == 0 && !n->inlineRun)) return;
  const float s = painter_.scale();
  const Rect c = contentBox(n);
  const float ox = c.X * s, oy = c.Y * s;
  // A line-limited text wider than its box is clipped to it horizontally.
  const bool limited = n->ls.maxLines > 0 || n->ls.single;
  scene::Rect savedClip;
  const bool clipped = limited && l->Width > c.W + 0.5f;
  bool open = true;
  if (clipped) {
    open = painter_.pushClip(scene::Rect{std::round(ox), -kOpen, std::round(c.W * s), 2 * kOpen},
                             {}, savedClip);
  }
  // A selectable text's selection goes beneath its glyphs while it is
  // shown: focused (or its edit menu open) in a focused window, or, in a
  // selectable box, while a text of the same box has the focus.
  if (const state* st = n->st; st != nullptr && st->edit && rt_ != nullptr &&
                               !n->has(PropDisabled) && st->edit->hasSelection() &&
                               textSelectionShown(*rt_, st)) {
    const editor& ed = *st->edit;
    for (const text::Rect& r : l->SelectionRanges(ed.selStart(), ed.selEnd())) {
      painter_.Fill(Rect{c.X + r.X, c.Y + r.Y, r.W, r.H}, 0, painter_.Theme().Selection);
    }
  }
  std::vector<scene::Glyph>& glyphs = painter_.target()->Glyphs;
  scene::Op op;
  op.Kind = scene::kGlyphs;
  op.Start = static_cast<uint32_t>(glyphs.size());
  const scene::Color color = sceneColor(n->ts.color);
  for (size_t i = 0; open && i < l->Lines.size(); ++i) {
    const text::Line& line = l->Lines[i];
    // Lines outside the clip are not placed.
    const scene::Rect lr{ox + line.X * s, oy + line.Y * s, std::max(line.Width, 1.f) * s,
                         line.Height * s};
    if (painter_.cull && !painter_.visible(lr)) continue;
    const size_t before = glyphs.size();
    // Inside a group the glyphs land in a transparent canvas: grey-scale.
    text_->GlyphRun(glyphs, *l, i, ox, oy, s, color, -INFINITY, INFINITY, !open_.empty());
    if (n->inlineRun && !n->extras().spans.empty()) {
      colourSpans(n, line, glyphs.data() + before, glyphs.size() - before);
    }
  }
  op.End = static_cast<uint32_t>(glyphs.size());
  if (op.End > op.Start) painter_.emit(op);
  if (clipped) painter_.popClip(savedClip);
}

void paintWalk::image(const node* n) {
  const Bitmap* bm = n->bitmap;
  if (bm == nullptr && n->svg != nullptr) {
    icon(n);  // a vector picture as an image: drawn like an icon
    return;
  }
  if (bm == nullptr || bm->Width <= 0 || bm->Height <= 0) return;
  const float s = painter_.scale();
  const Rect c = contentBox(n);
  const float nw = float(bm->Width), nh = float(bm->Height);
  float kx = 1, ky = 1;
  switch (n->extras().fit) {
    case Fit::Contain:
      kx = ky = std::min(c.W / nw, c.H / nh);
      break;
    case Fit::Cover:
      kx = ky = std::max(c.W / nw, c.H / nh);
      break;
    case Fit::Fill:
      kx = c.W / nw, ky = c.H / nh;
      break;
    case Fit::ScaleDown:
      kx = ky = std::min({c.W / nw, c.H / nh, 1.f});
      break;
    case Fit::Natural:
      break;
  }
  if (!(kx > 0 && ky > 0)) return;
  const float dw = nw * kx, dh = nh * ky;
  const float dx = c.X + (c.W - dw) / 2, dy = c.Y + (c.H - dh) / 2;
  // The visible part, and the part of the bitmap it shows.
  const float vx0 = std::max(dx, c.X), vy0 = std::max(dy, c.Y);
  const float vx1 = std::min(dx + dw, c.X + c.W), vy1 = std::min(dy + dh, c.Y + c.H);
  if (!(vx1 > vx0 && vy1 > vy0)) return;
  const scene::Rect dest = painter_.snap(Rect{vx0, vy0, vx1 - vx0, vy1 - vy0});
  scene::Rect src{(vx0 - dx) / kx, (vy0 - dy) / ky, (vx1 - vx0) / kx, (vy1 - vy0) / ky};
  // Drawn at a reduction of 2 or more source pixels per device pixel: the
  // half-size copy of level ⌊log₂ reduction⌋.
  const float reduction = dest.W > 0 && dest.H > 0 ? std::min(src.W / dest.W, src.H / dest.H) : 1;
  int level = reduction >= 2 ? int(std::floor(std::log2(reduction))) : 0;
  std::shared_ptr<scene::Image> img = bitmapLevel(*bm, level, &level);
  if (level > 0) {
    const float fx = float(img->W) / nw, fy = float(img->H) / nh;
    src = scene::Rect{src.X * fx, src.Y * fy, src.W * fx, src.H * fy};
  }
  scene::Op op;
  op.Kind = scene::kImage;
  op.Rect = dest;
  op.Src = src;
  op.Image = std::move(img);
  const auto& r = n->extras().ps.radii;
  op.Radii = {r[0] * s, r[1] * s, r[2] * s, r[3] * s};
  painter_.emit(op);
}

void paintWalk::icon(const node* n) {
  const SVG* pic = n->svg;
  if (pic == nullptr || !pic->doc) return;
  // An icon takes the text colour as the picture's current colour and
  // shows nothing without one; an image needs it only when the picture uses
  // it.
  const Color color = n->ts.color;
  if (color.A == 0 && (n->ls.kind == Kind::Icon || pic->doc->current)) return;
  const scene::Rect b = painter_.snap(contentBox(n));
  if (b.W < 1 || b.H < 1 || b.W > 4096 || b.H > 4096) return;
  // A rotation of an icon turns its drawing, quantised to 1/16 degree.
  float degrees = 0;
  for (const transformOp& t : n->extras().transforms) {
    if (t.rotate) degrees += t.a;
  }
  const int q = int(std::lround(std::remainder(degrees, 360.f) * 16));
  const int w = int(b.W), h = int(b.H);
  int bw = w, bh = h;
  if (q != 0) {
    const double a = q / 16.0 * 3.14159265358979323846 / 180;
    bw = int(std::ceil(std::fabs(w * std::cos(a)) + std::fabs(h * std::sin(a)) - 1e-3));
    bh = int(std::ceil(std::fabs(w * std::sin(a)) + std::fabs(h * std::cos(a)) - 1e-3));
    bw += (bw - w) & 1;  // the parity of the unrotated size keeps it centred on pixels
    bh += (bh - h) & 1;
    bw += 2;
    bh += 2;
  }
  bool dark = painter_.Theme().Dark;
  if (pic->scheme == ColorScheme::Dark) dark = true;
  if (pic->scheme == ColorScheme::Light) dark = false;
  dark = dark && pic->doc->dark != nullptr;
  const bool stretch = n->extras().fit == Fit::Fill;
  const iconKey key{
      pic->id,
      w,
      h,
      q,
      uint32_t(color.R) << 24 | uint32_t(color.G) << 16 | uint32_t(color.B) << 8 | color.A,
      dark,
      stretch};
  const svg::Doc& doc = *pic->doc;
  std::shared_ptr<scene::Image> img = pictures_->icon(key, bw, bh, [&](scene::Image& out) {
    const svg::Image target{out.Pix.data(), out.W, out.H, ptrdiff_t(out.W) * 4};
    doc.DrawRotated(target, w, h, q / 16.0, svg::Color{color.R, color.G, color.B, color.A}, stretch,
                    dark);
  });
  scene::Op op;
  op.Kind = scene::kImage;
  op.Rect = scene::Rect{b.X + float(w - bw) / 2, b.Y + float(h - bh) / 2, float(bw), float(bh)};
  op.Src = scene::Rect{0, 0, float(bw), float(bh)};
  op.Image = std::move(img);
  painter_.emit(op);
}

}  // namespace weft::ui
