/*
 * Serves layouts, font metrics and glyph images from one engine, with every public call guarded by
 * `mu_`. `LayoutFrom` first looks in the layout cache. If that misses, it tries to re-align an
 * earlier layout that differs only in width-related fields and has no soft line breaks; otherwise
 * it builds a new layout. Settings changes go through `invalidate`, which bumps the generation and
 * drops layouts, resolved fonts and the family set. `frame_` advances in `EndFrame` and is passed
 * to the caches for aging. Drawing converts layout lines to scene glyphs, merging neighbouring
 * glyphs into run images when the engine joins.
 */
#include "weft/internal/text/system.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "weft/internal/text/line_layout.h"
#include "weft/internal/text/stub_engine.h"

namespace weft::text {

// A null engine falls back to the stub engine.
System::System(std::unique_ptr<engine> eng)
    : engine_(eng ? std::move(eng) : std::make_unique<StubEngine>()) {
  mode_ = ResolveRenderMode(MergeRendering(rendering_, engine_->systemRendering()));
}

System& System::Default() {
  static System* system = new System();  // never destroyed: used until exit
  return *system;
}

void System::Start(std::unique_ptr<engine> eng) {
  std::lock_guard lock(mu_);
  // Glyph images belong to the old engine; `invalidate` does not clear them, so this is done here.
  glyphs_.Clear();
  engine_ = eng ? std::move(eng) : std::make_unique<StubEngine>();
  mode_ = ResolveRenderMode(MergeRendering(rendering_, engine_->systemRendering()));
  invalidate();
}

// Layouts carry the generation they were built in; bumping it stops `LayoutFrom` from re-aligning
// an older layout.
void System::invalidate() {
  ++generation_;
  cache_.Clear();
  fonts_.clear();
  familiesValid_ = false;
}

// Built lazily from the engine and rebuilt after each `invalidate`.
const FamilySet& System::families() {
  if (!familiesValid_) {
    families_ = FamilySet(engine_->systemFamilies(), engine_->appFamilies());
    familiesValid_ = true;
  }
  return families_;
}

// The key is the family text, a NUL separator, then the raw bytes of the numeric fields. The
// separator keeps a family name from running into the size bytes.
const Font* System::fontFor(const Style& s, bool tabs) {
  std::string key = s.Family;
  auto add = [&](const void* p, size_t n) { key.append(static_cast<const char*>(p), n); };
  key.push_back('\0');
  add(&s.Size, sizeof s.Size);
  add(&s.Weight, sizeof s.Weight);
  key.push_back(s.Italic ? 'i' : 'n');
  add(&s.LineHeight, sizeof s.LineHeight);
  add(&s.LetterSpacing, sizeof s.LetterSpacing);
  // Without tabs, the tab size counts as 0, so styles that differ only in `TabSize` share one
  // font.
  float tab = tabs ? s.TabSize : 0;
  add(&tab, sizeof tab);
  key += s.Features;
  key.push_back('\0');
  key += s.Lang;
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  // The resolved primary family goes first, followed by its fallbacks in order.
  ResolvedFamilies r = ResolveFamilies(s.Family, families(), uiFamily_);
  FontRequest req;
  req.Families.push_back(r.Primary);
  req.Families.insert(req.Families.end(), r.Fallback.begin(), r.Fallback.end());
  req.Weight = std::clamp(s.Weight, 100, 900);
  req.Italic = s.Italic;
  req.Features = ParseFeatures(s.Features);
  req.Lang = s.Lang;
  req.Size = s.Size;
  req.LineHeight = s.LineHeight;
  req.LetterSpacing = s.LetterSpacing;
  req.TabSize = tab;
  const Font* f = engine_->font(req);
  // A null result is cached too, so a failed lookup is not retried until the next `invalidate`.
  fonts_.emplace(std::move(key), f);
  return f;
}

// `cached` can serve `p` when they differ only in `Width`, `Justify`, `Balance` or `Pretty`. The
// new width must also be unlimited or at least the cached layout's width, and every line must end
// at the end of the text or before "\n" or "\r\n". With no soft breaks, a wider box yields the
// same lines, so only alignment changes.
bool System::alike(const Layout& cached, const Params& p) {
  const Params& c = cached.Params;
  // A line limit may have truncated the text, so such a layout is never reused.
  if (c.MaxLines >= 1) return false;
  Params a = c, b = p;
  a.Width = b.Width = 0;
  a.Justify = b.Justify = false;
  a.Balance = b.Balance = false;
  a.Pretty = b.Pretty = false;
  if (!(a == b)) return false;
  if (!(p.NoWrap || p.Width <= 0 || p.Width >= cached.Width)) return false;
  const std::u32string& r = cached.Runes;
  for (const Line& l : cached.Lines) {
    size_t e = static_cast<size_t>(l.End);
    // `e` is the index just past the line. For a line ending before "\r\n", `r[e]` is the '\r' and
    // `r[e+1]` is the '\n'.
    bool hard =
        e == r.size() || r[e] == U'\n' || (r[e] == U'\r' && e + 1 < r.size() && r[e + 1] == U'\n');
    if (!hard) return false;
  }
  return true;
}

std::shared_ptr<const Layout> System::reuse(std::shared_ptr<const Layout> base, const Params& p) {
  // Copies the layout so the cached base is left unchanged; alignment is then redone for the new
  // width and justification.
  auto copy = std::make_shared<Layout>(*base);
  copy->Params = p;
  AlignLines(*copy, hooks_);
  cache_.Put(copy, frame_);
  return copy;
}

std::shared_ptr<const Layout> System::LayoutFrom(const std::shared_ptr<const Layout>& previous,
                                                 const Params& p) {
  std::lock_guard lock(mu_);
  if (auto hit = cache_.Find(p, frame_)) return hit;
  // A layout from an earlier generation may use fonts or settings that have since changed.
  if (previous && previous->Generation == generation_ && alike(*previous, p)) {
    return reuse(previous, p);
  }
  // Also tries the unlimited-width form of the request. Cache lookup needs exact equality, so
  // `Pretty` and every other field must still match.
  if (p.Width != 0) {
    Params unlimited = p;
    unlimited.Width = 0;
    unlimited.Justify = false;
    unlimited.Balance = false;
    if (auto c = cache_.Find(unlimited, frame_); c && alike(*c, p)) return reuse(c, p);
  }
  std::string lang = language_;
  // Called back from `BuildLayout` while `mu_` is held; `fontFor` takes no lock itself.
  FontFor ff = [this](const Style& s, bool tabs) { return fontFor(s, tabs); };
  std::shared_ptr<Layout> l = BuildLayout(*engine_, ff, hooks_, p, lang);
  l->Generation = generation_;
  ++layoutsMade_;
  cache_.Put(l, frame_);
  return l;
}

uint64_t System::LayoutsMade() {
  std::lock_guard lock(mu_);
  return layoutsMade_;
}

uint64_t System::Generation() {
  std::lock_guard lock(mu_);
  return generation_;
}

void System::ReleaseShaping() {
  std::lock_guard lock(mu_);
  engine_->resetScratch();
}

// An empty language falls back to the system's language, and zero metrics are returned when no
// font resolves. With a line-height multiplier, ascent plus descent is centred in the line. For
// example, size 10, multiplier 1.5, ascent 8 and descent 2 give a height of 15 and a baseline of
// (15-10)/2+8 = 10.5.
FontMetrics System::Metrics(const Style& style) {
  std::lock_guard lock(mu_);
  FontMetrics m;
  Style s = style;
  if (s.Lang.empty()) s.Lang = language_;
  const Font* f = fontFor(s, false);
  if (!f) return m;
  m.Ascent = f->Ascent;
  m.Descent = f->Descent;
  m.LineGap = f->LineGap;
  m.Height = f->Ascent + f->Descent + f->LineGap;
  m.Baseline = f->Ascent;
  if (style.LineHeight > 0) {
    m.Height = style.LineHeight * style.Size;
    m.Baseline = (m.Height - f->Ascent - f->Descent) / 2 + f->Ascent;
  }
  return m;
}

text::TextParams System::TextParams() {
  std::lock_guard lock(mu_);
  return engine_->textParams();
}

namespace {
// Quarter-pixel horizontal positions keep spacing even at small sizes.
uint8_t quarter(float x) {
  // For x = 10.6, frac × 4 = 2.4, which gives 2. The clamp keeps a fraction that rounds up near 1
  // within 0–3.
  float frac = x - std::floor(x);
  return static_cast<uint8_t>(std::min(3.0f, std::floor(frac * 4)));
}

RenderMode modeFor(const Font& f, RenderMode m) {
  // Shaded fonts never get subpixel antialiasing.
  if (m.Antialias == Antialias::kSubpixel && f.shaded) m.Antialias = Antialias::kGray;
  return m;
}

GlyphKey keyFor(const Glyph& g, float scale, float x, RenderMode mode, scene::Color color) {
  GlyphKey k;
  k.Font = g.Font;
  k.ID = g.ID;
  k.Size = g.Size * scale;
  k.SubpixelX = quarter(x);
  k.Mode = modeFor(*g.Font, mode);
  // Colour glyphs may have layers in the text colour; they are composited
  // into the image, so the colour is part of the key.
  if (g.Font->color) k.TextColor = uint32_t(color.R) << 16 | uint32_t(color.G) << 8 | color.B;
  return k;
}

scene::Glyph sceneGlyph(const GlyphImage& img, float x, float y, scene::Color color) {
  scene::Glyph sg;
  // The quarter-pixel part of x is already in the key, so the image is placed at the floored x; y
  // is rounded to a whole pixel.
  sg.X = std::floor(x) + img.Left;
  sg.Y = std::round(y) - img.Top;
  sg.W = img.W;
  sg.H = img.H;
  sg.U = img.X;
  sg.V = img.Y;
  sg.UW = img.W;
  sg.VH = img.H;
  sg.Color = color;
  sg.Colored = img.Colored;
  sg.Subpixel = img.Subpixel;
  sg.Thin = img.Thin;
  return sg;
}

// Glyphs that may share one run image: same font and size, not colour, not
// objects.
bool joinable(const Glyph& a, const Glyph& b) {
  // Only `b` is checked; `a` is the run's first glyph and has already passed `joins`, and sharing
  // its font keeps colour fonts out.
  return b.Font == a.Font && b.Size == a.Size && !b.Object;
}
bool joins(const Glyph& g) { return g.Font && !g.Object && !g.Font->color; }

// Longer runs are drawn in pieces: long images reuse poorly and would not
// fit the atlases as they start.
constexpr size_t kMaxRunGlyphs = 24;
constexpr float kMaxRunWidth = 128;  // device pixels
}  // namespace

// Glyph offsets are relative to the first glyph, in device pixels. The run image is then placed at
// the first glyph's position, like a single glyph.
void System::appendRun(std::vector<scene::Glyph>& out, const Line& line, size_t from, size_t to,
                       float originX, float originY, float scale, scene::Color color,
                       RenderMode mode) {
  const Glyph& first = line.Glyphs[from];
  const float x0 = originX + first.X * scale, y0 = originY + first.Y * scale;
  RunKey key;
  key.Font = first.Font;
  key.Size = first.Size * scale;
  key.SubpixelX = quarter(x0);
  key.Mode = modeFor(*first.Font, mode);
  for (size_t i = from; i < to; ++i) {
    const Glyph& g = line.Glyphs[i];
    key.Glyphs.push_back({g.ID, (g.X - first.X) * scale, (g.Y - first.Y) * scale});
  }
  GlyphImage img = glyphs_.GetRun(*engine_, key, frame_);
  if (img.OK) out.push_back(sceneGlyph(img, x0, y0, color));
}

size_t System::GlyphRun(std::vector<scene::Glyph>& out, const Layout& layout, size_t line,
                        float originX, float originY, float scale, scene::Color color, float minX,
                        float maxX, bool grayscale) {
  std::lock_guard lock(mu_);
  if (line >= layout.Lines.size()) return 0;
  RenderMode mode = mode_;
  // Grayscale replaces subpixel rendering, and the BGR stripe order no longer applies.
  if (grayscale && mode.Antialias == Antialias::kSubpixel) {
    mode.Antialias = Antialias::kGray;
    mode.BGR = false;
  }
  size_t before = out.size();
  const Line& ln = layout.Lines[line];
  const bool join = engine_->join();
  for (size_t i = 0; i < ln.Glyphs.size();) {
    const Glyph& g = ln.Glyphs[i];
    // Objects and glyphs without a font are skipped, as are glyphs wholly outside [minX, maxX] in
    // layout units. A negative advance counts as zero width.
    if (g.Object || !g.Font || g.X > maxX || g.X + std::max(g.Advance, 0.f) < minX) {
      ++i;
      continue;
    }
    if (join && joins(g)) {
      size_t j = i + 1;
      // A run grows while it has fewer than 24 glyphs and stays within 128 device pixels, measured
      // from the run's start to the end of glyph j.
      while (j < ln.Glyphs.size() && j - i < kMaxRunGlyphs && joinable(g, ln.Glyphs[j]) &&
             (ln.Glyphs[j].X + ln.Glyphs[j].Advance - g.X) * scale <= kMaxRunWidth) {
        ++j;
      }
      // A run of one glyph falls through to the single-glyph path.
      if (j - i > 1) {
        appendRun(out, ln, i, j, originX, originY, scale, color, mode);
        i = j;
        continue;
      }
    }
    float x = originX + g.X * scale;
    float y = originY + g.Y * scale;
    GlyphImage img = glyphs_.Get(*engine_, keyFor(g, scale, x, mode, color), frame_);
    if (img.OK) out.push_back(sceneGlyph(img, x, y, color));
    ++i;
  }
  // Returns how many scene glyphs were appended.
  return out.size() - before;
}

GlyphImage System::GlyphBitmap(const Glyph& glyph, float scale, float x) {
  std::lock_guard lock(mu_);
  if (glyph.Object || !glyph.Font) return {};
  // Black only matters for colour fonts, whose keys include the text colour.
  return glyphs_.Get(*engine_, keyFor(glyph, scale, x, mode_, {0, 0, 0, 255}), frame_);
}

// For each line, the selection rectangles are clipped to the line. The first glyph with a font
// inside the range sets the thickness and offset: strike-through sits above the baseline,
// underline below it. Lines with no such glyph get no rectangles. No lock is taken; only the
// layout and its fonts are read.
std::vector<Rect> System::Decorate(const Layout& layout, int32_t start, int32_t end, bool strike) {
  std::vector<Rect> out;
  for (const Line& l : layout.Lines) {
    std::vector<Rect> sel;
    layout.AppendSelection(sel, std::max(start, l.Start), std::min(end, l.End));
    const Font* f = nullptr;
    for (const Glyph& g : l.Glyphs) {
      if (g.Font && g.Cluster >= start && g.Cluster < end) {
        f = g.Font;
        break;
      }
    }
    if (!f) continue;
    for (Rect r : sel) {
      float thickness = strike ? f->StrikeThickness : f->UnderlineThickness;
      float y = strike ? l.Baseline - f->StrikePosition : l.Baseline + f->UnderlinePosition;
      out.push_back({r.X, y - thickness / 2, r.W, thickness});
    }
  }
  return out;
}

bool System::JoinsGlyphs() {
  std::lock_guard lock(mu_);
  return engine_->join();
}

GlyphImage System::Mask(uint64_t key, int w, int h,
                        const std::function<void(uint8_t* pix, int stride)>& draw) {
  std::lock_guard lock(mu_);
  return glyphs_.GetMask(key, w, h, draw, frame_);
}

void System::ForgetMask(uint64_t key) {
  std::lock_guard lock(mu_);
  glyphs_.ForgetMask(key);
}

bool System::Shares(const scene::Atlas* atlas) {
  std::lock_guard lock(mu_);
  return atlas == &glyphs_.MaskAtlas || atlas == &glyphs_.ColorAtlas;
}

void System::BeginFrame() {
  std::lock_guard lock(mu_);
  glyphs_.BeginFrame();
}

void System::EndFrame() {
  std::lock_guard lock(mu_);
  // The frame is advanced first, so the glyph caches age entries against the new frame number.
  ++frame_;
  glyphs_.EndFrame(frame_);
}

bool System::Full() {
  std::lock_guard lock(mu_);
  return glyphs_.Full();
}

bool System::MaskFull() {
  std::lock_guard lock(mu_);
  return glyphs_.MaskFull();
}

void System::MakeRoom() {
  std::lock_guard lock(mu_);
  glyphs_.MakeRoom(frame_);
}

int System::TransientUses() {
  std::lock_guard lock(mu_);
  return glyphs_.TransientUses();
}

uint64_t System::Frame() {
  std::lock_guard lock(mu_);
  return frame_;
}

void System::SetUIFamily(std::string family) {
  std::lock_guard lock(mu_);
  if (family == uiFamily_) return;
  uiFamily_ = std::move(family);
  invalidate();
}

void System::SetFontRendering(FontRendering r) {
  std::lock_guard lock(mu_);
  RenderMode mode = ResolveRenderMode(MergeRendering(r, engine_->systemRendering()));
  // No change means the caches are kept.
  if (r == rendering_ && mode == mode_) return;
  rendering_ = std::move(r);
  mode_ = mode;
  invalidate();
}

RenderMode System::Rendering() {
  std::lock_guard lock(mu_);
  return mode_;
}

void System::SetLanguage(std::string lang) {
  std::lock_guard lock(mu_);
  if (lang == language_) return;
  language_ = std::move(lang);
  invalidate();
}

void System::SetHooks(Hooks hooks) {
  std::lock_guard lock(mu_);
  hooks_ = std::move(hooks);
  invalidate();
}

base::Result<std::string> System::RegisterFont(std::span<const uint8_t> data) {
  std::lock_guard lock(mu_);
  auto r = engine_->registerFont(data);
  // A failed registration leaves the caches intact.
  if (r) invalidate();
  return r;
}

// App families come first, then system families.
std::vector<FontFamily> System::Families() {
  std::lock_guard lock(mu_);
  std::vector<FontFamily> out = engine_->appFamilies();
  for (auto& f : engine_->systemFamilies()) out.push_back(std::move(f));
  return out;
}

// Watchers are copied under the lock and called after it is released. A watcher can therefore call
// back into `System`, or unsubscribe, without deadlocking. The shared pointers keep each function
// alive even if it is removed during the call.
void System::FontsChanged() {
  std::vector<std::shared_ptr<std::function<void()>>> watchers;
  {
    std::lock_guard lock(mu_);
    if (!engine_->refreshFonts()) return;
    invalidate();
    for (auto& [id, fn] : fontWatchers_) watchers.push_back(fn);
  }
  for (auto& fn : watchers) (*fn)();
}

std::function<void()> System::WatchFonts(std::function<void()> fn) {
  std::lock_guard lock(mu_);
  const uint64_t id = nextWatcher_++;
  fontWatchers_[id] = std::make_shared<std::function<void()>>(std::move(fn));
  // The returned closure captures `this`, so it must run while this `System` exists.
  return [this, id] {
    std::lock_guard lock(mu_);
    fontWatchers_.erase(id);
  };
}

size_t System::CachedLayouts() {
  std::lock_guard lock(mu_);
  return cache_.Entries();
}

size_t System::CachedGlyphRuns() {
  std::lock_guard lock(mu_);
  return glyphs_.RunEntries();
}

size_t System::CachedMasks() {
  std::lock_guard lock(mu_);
  return glyphs_.MaskEntries();
}

std::vector<uint64_t> System::MarkedFrames() {
  std::lock_guard lock(mu_);
  return glyphs_.MarkedFrames();
}

size_t System::CachedBytes() {
  std::lock_guard lock(mu_);
  return cache_.Bytes();
}

}  // namespace weft::text
