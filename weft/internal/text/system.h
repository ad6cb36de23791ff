// The text system: one per process, shared by every window. It turns a text
// and its style into an immutable Layout (cached by request), and keeps the
// glyph images that layouts need in the two atlases the scene's glyphs point
// into. Every entry point takes the system's mutex; layouts it answers may be
// read without it.
#pragma once

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "weft/internal/scene/scene.h"
#include "weft/internal/text/engine.h"
#include "weft/internal/text/family.h"
#include "weft/internal/text/glyph_cache.h"
#include "weft/internal/text/hooks.h"
#include "weft/internal/text/layout.h"
#include "weft/internal/text/layout_cache.h"

namespace weft::text {

struct FontMetrics {
  float Ascent = 0, Descent = 0, LineGap = 0;
  float Height = 0;    // of one line, line height applied
  float Baseline = 0;  // from the line's top
};

class System {
 public:
  // A system over `eng` (the stub engine when null).
  explicit System(std::unique_ptr<engine> eng = nullptr);
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  // The process's system, created on first use with the stub engine until
  // Start gives it the platform's.
  static System& Default();
  // Replaces the engine; every layout and glyph image made so far is stale.
  void Start(std::unique_ptr<engine> eng);

  // The layout for `p`: the cached one, else a copy of `previous` (or of the
  // cached unlimited-width layout of the same text) re-aligned when only the
  // width changed and no line wrapped, else a new one.
  std::shared_ptr<const Layout> LayoutFrom(const std::shared_ptr<const Layout>& previous,
                                           const Params& p);
  std::shared_ptr<const Layout> Shape(const Params& p) { return LayoutFrom(nullptr, p); }
  // Lays out and caches ahead of use.
  void Preload(const Params& p) { LayoutFrom(nullptr, p); }
  // Layouts made from scratch (not from the cache or by re-aligning).
  uint64_t LayoutsMade();
  // Changes whenever fonts or settings change; older layouts are stale.
  uint64_t Generation();
  void ReleaseShaping();

  FontMetrics Metrics(const Style& style);
  float Baseline(const Style& style) { return Metrics(style).Baseline; }
  text::TextParams TextParams();

  // Appends the glyph images of one line to `out` (device pixels: the layout
  // is placed at `origin` and scaled by `scale`), rasterising missing ones.
  // Only glyphs reaching into [minX, maxX] (layout x) are placed, so a long
  // line scrolled inside a narrow box costs what shows. Answers how many
  // glyphs it appended. `grayscale` turns sub-pixel coverage into grey-scale
  // coverage: glyphs drawn into a transparent layer have no background for
  // sub-pixel coverage to blend with.
  size_t GlyphRun(std::vector<scene::Glyph>& out, const Layout& layout, size_t line, float originX,
                  float originY, float scale, scene::Color color, float minX = -INFINITY,
                  float maxX = INFINITY, bool grayscale = false);
  // The image of one glyph at `scale`, positioned at device x `x`.
  GlyphImage GlyphBitmap(const Glyph& glyph, float scale, float x);
  // Underline (or strike-through) rectangles under the runes [start, end).
  std::vector<Rect> Decorate(const Layout& layout, int32_t start, int32_t end, bool strike);
  bool JoinsGlyphs();
  // A path coverage mask in the mask atlas, cached by the caller's content
  // key across frames; `draw` fills the w × h bitmap (one byte per pixel,
  // rows `stride` bytes apart) on a miss. Not OK when the atlas had no room
  // this frame (MaskFull then tells) or the mask is larger than an atlas.
  GlyphImage Mask(uint64_t key, int w, int h,
                  const std::function<void(uint8_t* pix, int stride)>& draw);
  // Forgets a mask (its room is reclaimed when the atlas is reorganised).
  void ForgetMask(uint64_t key);
  // Whether `atlas` is one of this system's atlases.
  bool Shares(const scene::Atlas* atlas);
  const scene::Atlas* MaskAtlas() { return &glyphs_.MaskAtlas; }
  const scene::Atlas* ColorAtlas() { return &glyphs_.ColorAtlas; }

  void BeginFrame();
  void EndFrame();
  bool Full();
  bool MaskFull();
  void MakeRoom();
  int TransientUses();
  uint64_t Frame();

  void SetUIFamily(std::string family);
  // The window's settings (empty texts: the system's, as the engine reads
  // them). Also call it when the system's settings may have changed.
  void SetFontRendering(FontRendering r);
  // The rendering mode in force.
  RenderMode Rendering();
  void SetLanguage(std::string lang);
  void SetHooks(Hooks hooks);
  // Registers an application font; answers its family name.
  base::Result<std::string> RegisterFont(std::span<const uint8_t> data);
  std::vector<FontFamily> Families();
  // The installed fonts changed (the platform said so): when the engine
  // reads them again, a new generation starts and every watcher is called,
  // on this thread, after the system's lock is let go.
  void FontsChanged();
  // Calls fn after each change of the installed fonts; answers a closure that
  // stops it (a no-op once called).
  std::function<void()> WatchFonts(std::function<void()> fn);

  size_t CachedLayouts();
  size_t CachedGlyphRuns();
  size_t CachedMasks();
  // Frames whose glyph-use marks are still kept (at most the last 8).
  std::vector<uint64_t> MarkedFrames();
  size_t CachedBytes();

 private:
  const Font* fontFor(const Style& style, bool tabs);
  const FamilySet& families();
  void invalidate();  // settings changed: new generation
  void appendRun(std::vector<scene::Glyph>& out, const Line& line, size_t from, size_t to,
                 float originX, float originY, float scale, scene::Color color, RenderMode mode);
  static bool alike(const Layout& cached, const Params& p);
  std::shared_ptr<const Layout> reuse(std::shared_ptr<const Layout> base, const Params& p);

  std::mutex mu_;
  std::unique_ptr<engine> engine_;
  std::string uiFamily_;
  std::string language_;
  FontRendering rendering_;
  RenderMode mode_;
  Hooks hooks_;
  uint64_t generation_ = 1;
  uint64_t nextWatcher_ = 1;
  std::map<uint64_t, std::shared_ptr<std::function<void()>>> fontWatchers_;
  uint64_t frame_ = 0;
  uint64_t layoutsMade_ = 0;
  LayoutCache cache_;
  GlyphCache glyphs_;
  std::unordered_map<std::string, const Font*> fonts_;
  FamilySet families_;
  bool familiesValid_ = false;
};

}  // namespace weft::text
