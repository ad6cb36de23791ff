/*
 * A text engine that shapes, breaks, orders and rasterises text without reading font files, using
 * metrics derived only from the requested size. font() caches one Font per family, size, weight,
 * italic and tab-size key. shape() turns runes into clusters with advances, breaks them greedily
 * into lines, gives them simple bidi levels, reorders them and emits glyphs. glyph() and
 * glyphRun() paint solid boxes where glyphs would be. Counters record each shaping and rasterising
 * call, and registered, installed and given family names are reported back as font families.
 */
#include "weft/internal/text/stub_engine.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "weft/internal/text/segment.h"

namespace weft::text {

namespace {

// Controls, soft hyphen, zero-width and direction marks, line and paragraph separators,
// U+2060..U+2064 and U+FEFF take no width.
bool invisible(char32_t r) {
  return r < 0x20 || (r >= 0x7F && r < 0xA0) || r == 0xAD || (r >= 0x200B && r <= 0x200F) ||
         r == 0x2028 || r == 0x2029 || (r >= 0x2060 && r <= 0x2064) || r == 0xFEFF;
}
// Space, tab, ideographic space and no-break space. These are the characters that hang at a line's
// end, never start a new line and take the paragraph level at the line's end.
bool isSpace(char32_t r) { return r == ' ' || r == '\t' || r == 0x3000 || r == 0xA0; }

// level is -1 for a neutral, 0 for left-to-right and 1 for right-to-left, taken from
// StrongDirection.
struct cluster {
  int32_t start, end;
  float advance;
  const TextRun* run;
  int level;  // bidi embedding level
};

}  // namespace

StubEngine::StubEngine(std::vector<std::string> families) : families_(std::move(families)) {}

// Moves pending installed_ families into families_ once. It returns false when none are pending,
// so callers can tell nothing changed.
bool StubEngine::refreshFonts() {
  if (installed_.empty()) return false;
  families_.insert(families_.end(), installed_.begin(), installed_.end());
  installed_.clear();
  return true;
}

// Wide characters take the full size and others half. At size 16, 'a' advances 8 and '中' advances
// 16.
float StubEngine::Advance(char32_t r, float size) {
  if (invisible(r)) return 0;
  return IsWide(r) ? size : size / 2;
}

// Only the first family is part of the key. The unique_ptr keeps each Font at a fixed address as
// the map grows. handle points back to the fontData so shape() can read tabSize. At size 20 the
// metrics come out as ascent 16, descent 4 and underline thickness 1.25.
const Font* StubEngine::font(const FontRequest& req) {
  lastRequest_ = req;
  std::string family = req.Families.empty() ? std::string() : req.Families.front();
  auto key = std::make_tuple(family, req.Size, req.Weight, req.Italic, req.TabSize);
  auto& slot = fonts_[key];
  if (!slot) {
    slot = std::make_unique<fontData>();
    slot->family = family;
    slot->tabSize = req.TabSize;
    Font& f = slot->font;
    f.Size = req.Size;
    f.Ascent = req.Size * 0.8f;
    f.Descent = req.Size * 0.2f;
    f.UnderlinePosition = req.Size * 0.1f;
    f.UnderlineThickness = std::max(1.0f, req.Size / 16);
    f.StrikePosition = req.Size * 0.3f;
    f.StrikeThickness = f.UnderlineThickness;
    // The id is the map size after insertion, so fonts are numbered from 1 in creation order.
    f.id = static_cast<uint32_t>(fonts_.size());
    f.handle = slot.get();
  }
  return &slot->font;
}

std::vector<ShapedLine> StubEngine::shape(const ShapeRequest& req) {
  ++shapeCalls_;
  const std::u32string_view s = req.Runes;
  // Clusters with their advances; an object run is one cluster.
  std::vector<cluster> cl;
  size_t runIndex = 0;
  float pen = 0;
  for (size_t i = 0; i < s.size();) {
    // Runs are taken in order of End, and the last run also covers any runes past its end.
    while (runIndex + 1 < req.Runs.size() && req.Runs[runIndex].End <= static_cast<int32_t>(i)) {
      ++runIndex;
    }
    const TextRun* run = req.Runs.empty() ? nullptr : &req.Runs[runIndex];
    size_t end;
    float adv;
    if (run && run->Object) {
      // An object run is one cluster up to its End, at least one rune long and never past the
      // text.
      end = std::clamp<size_t>(run->End, i + 1, s.size());
      adv = run->ObjectWidth;
    } else {
      end = NextGraphemeBoundary(s, i);
      float size = run && run->Font ? run->Font->Size : 0;
      if (s[i] == '\t') {
        const auto* data =
            run && run->Font ? static_cast<const fontData*>(run->Font->handle) : nullptr;
        // Tab stops fall every tabSize (8 if unset) half-size advances. At size 16 with tabSize 4
        // the stop is 32, so pen 10 advances 22. The 1e-4 lets a pen already on a stop, e.g. 32,
        // move a full tab to 64.
        float tab = (data && data->tabSize > 0 ? data->tabSize : 8) * size / 2;
        adv = tab > 0 ? (std::floor(pen / tab + 1e-4f) + 1) * tab - pen : 0;
      } else {
        adv = Advance(s[i], size);
        // Letter spacing is added only to clusters that have width, so invisible characters stay
        // at zero.
        if (adv > 0 && run) adv += run->LetterSpacing;
      }
    }
    int dir = StrongDirection(s[i]);
    cl.push_back({int32_t(i), int32_t(end), adv, run, dir < 0 ? 1 : (dir > 0 ? 0 : -1)});
    pen += adv;
    i = end;
  }

  // Greedy line breaking at break opportunities.
  auto breakAfter = [&](size_t k) {
    if (k + 1 >= cl.size()) return true;
    char32_t a = s[cl[k].start], b = s[cl[k + 1].start];
    if (isSpace(b)) return false;
    if (isSpace(a) || a == '-' || a == 0xAD || a == 0x200B) return true;
    return IsWide(a) || IsWide(b);
  };
  std::vector<std::pair<size_t, size_t>> lines;  // cluster ranges
  const bool wrap = !req.NoWrap && req.MaxWidth > 0;
  size_t lineStart = 0;
  float withSpaces = 0;
  size_t lastBreak = SIZE_MAX;  // cluster index after which a break is allowed
  for (size_t k = 0; k < cl.size(); ++k) {
    char32_t r = s[cl[k].start];
    // Spaces never trigger a wrap, so they hang past MaxWidth unless KeepSpaces is set.
    bool space = isSpace(r) && !req.KeepSpaces;
    float next = withSpaces + cl[k].advance;
    // A 0.001 tolerance absorbs float error. The k > lineStart condition means a line always keeps
    // at least one cluster.
    if (wrap && !space && next > req.MaxWidth + 0.001f && k > lineStart) {
      size_t cut = SIZE_MAX;
      // The last break opportunity in this line is preferred. Without one the cut goes just before
      // k, unless NoBreakWords is set; then cut stays unset and the line overflows.
      if (lastBreak != SIZE_MAX && lastBreak >= lineStart) {
        cut = lastBreak + 1;
      } else if (!req.NoBreakWords) {
        cut = k;
      }
      if (cut != SIZE_MAX) {
        lines.push_back({lineStart, cut});
        lineStart = cut;
        withSpaces = 0;
        // Clusters between cut and k move to the new line, so their width and break opportunities
        // are counted again.
        for (size_t j = cut; j < k; ++j) withSpaces += cl[j].advance;
        lastBreak = SIZE_MAX;
        for (size_t j = cut; j < k; ++j) {
          if (breakAfter(j)) lastBreak = j;
        }
        next = withSpaces + cl[k].advance;
      }
    }
    withSpaces = next;
    // U+2028 and U+2029 end the line after themselves, whatever the width.
    if (r == 0x2028 || r == 0x2029) {
      lines.push_back({lineStart, k + 1});
      lineStart = k + 1;
      withSpaces = 0;
      lastBreak = SIZE_MAX;
      continue;
    }
    if (breakAfter(k)) lastBreak = k;
  }
  // Empty text still yields one empty line.
  if (lineStart < cl.size() || lines.empty()) lines.push_back({lineStart, cl.size()});

  std::vector<ShapedLine> out;
  for (auto [a, b] : lines) {
    ShapedLine line;
    line.Start = a < cl.size() ? cl[a].start : static_cast<int32_t>(s.size());
    line.End = b > 0 && b <= cl.size() && b > a ? cl[b - 1].end : line.Start;
    // Levels: neutrals take the level of strong neighbours when both agree,
    // else the paragraph's.
    int base = req.RTL ? 1 : 0;
    std::vector<int> level(b - a);
    for (size_t k = a; k < b; ++k) {
      int l = cl[k].level;
      // In a right-to-left paragraph, left-to-right clusters get level 2 and right-to-left ones
      // level 1. Neutrals stay -1 until resolved below.
      level[k - a] = l < 0 ? -1 : (req.RTL ? (l == 0 ? 2 : 1) : l);
    }
    for (size_t k = 0; k < level.size(); ++k) {
      if (level[k] >= 0) continue;
      int prev = base, next = base;
      for (size_t j = k; j-- > 0;) {
        if (level[j] >= 0) {
          prev = level[j];
          break;
        }
      }
      for (size_t j = k + 1; j < level.size(); ++j) {
        if (level[j] >= 0) {
          next = level[j];
          break;
        }
      }
      level[k] = prev == next ? prev : base;
    }
    // Trailing spaces take the paragraph level (they hang at the line's end).
    for (size_t k = level.size(); k-- > 0 && isSpace(s[cl[a + k].start]);) level[k] = base;
    std::vector<size_t> order(b - a);
    for (size_t k = 0; k < order.size(); ++k) order[k] = a + k;
    // Each maximal run at level >= 2 is reversed, then each run at level >= 1. In an RTL line
    // whose levels are 1 1 2 2, the second pass mirrors the line and the first has already
    // reversed the level-2 pair, so it reads forwards again.
    for (int lv = 2; lv >= 1; --lv) {
      for (size_t k = 0; k < order.size();) {
        if (level[order[k] - a] < lv) {
          ++k;
          continue;
        }
        size_t j = k;
        while (j < order.size() && level[order[j] - a] >= lv) ++j;
        std::reverse(order.begin() + k, order.begin() + j);
        k = j;
      }
    }
    float x = 0, hang = 0;
    float lineWidth = 0;
    size_t contentEnd = b;
    while (contentEnd > a && !req.KeepSpaces && isSpace(s[cl[contentEnd - 1].start])) --contentEnd;
    for (size_t k = a; k < contentEnd; ++k) lineWidth += cl[k].advance;
    for (size_t k = contentEnd; k < b; ++k) hang += cl[k].advance;
    // In a right-to-left line the hanging spaces sit left of the content.
    if (req.RTL) x = -hang;
    line.Width = lineWidth;
    for (size_t k : order) {
      const cluster& c = cl[k];
      const TextRun* run = c.run;
      Glyph g;
      g.Font = run ? run->Font : nullptr;
      g.ID = run && run->Object ? 0 : static_cast<uint32_t>(s[c.start]);
      g.Size = g.Font ? g.Font->Size : 0;
      g.X = x;
      g.Y = run ? -run->BaselineShift : 0;
      g.Advance = c.advance;
      g.Cluster = c.start;
      g.Runes = c.end - c.start;
      // Odd levels are right-to-left.
      g.RTL = level[k - a] % 2 == 1;
      g.Object = run && run->Object;
      line.Glyphs.push_back(g);
      x += c.advance;
      if (g.Font) {
        // A positive baseline shift raises the glyph, adding to the ascent and taking from the
        // descent.
        line.Ascent = std::max(line.Ascent, g.Font->Ascent + (run ? run->BaselineShift : 0));
        line.Descent = std::max(line.Descent, g.Font->Descent - (run ? run->BaselineShift : 0));
      }
      if (g.Object) {
        line.Ascent = std::max(line.Ascent, run->ObjectHeight - run->ObjectDescent);
        line.Descent = std::max(line.Descent, run->ObjectDescent);
      }
    }
    // A line with no glyphs takes the first run's font metrics, so it still has height.
    if (line.Glyphs.empty() && !req.Runs.empty() && req.Runs.front().Font) {
      line.Ascent = req.Runs.front().Font->Ascent;
      line.Descent = req.Runs.front().Font->Descent;
    }
    out.push_back(std::move(line));
  }
  return out;
}

namespace {
// The box of one glyph: [x0, x0 + w) × [-h, 0) around the origin.
bool box(char32_t r, float size, int* w, int* h) {
  // Leaves a 1-pixel gap on each side: w = round(advance) - 2, h = round(0.7 * size), both at
  // least 1. At size 16, 'a' (advance 8) gives a 6 by 11 box. Spaces and zero-width characters
  // give no box.
  float adv = StubEngine::Advance(r, size);
  if (adv <= 0 || isSpace(r)) return false;
  *w = std::max(1, static_cast<int>(std::lround(adv)) - 2);
  *h = std::max(1, static_cast<int>(std::lround(size * 0.7f)));
  return true;
}

// A grey-scale pixel is one byte set to 255. A sub-pixel pixel is four bytes whose first and third
// channels swap when BGR is set.
void fill(GlyphBitmap& bm, int x0, int y0, int w, int h, const RenderMode& mode) {
  const int bpp = bm.Subpixel ? 4 : 1;
  for (int y = y0; y < y0 + h; ++y) {
    uint8_t* p = &bm.Pix[(size_t(y) * bm.W + x0) * bpp];
    for (int x = 0; x < w; ++x, p += bpp) {
      if (bpp == 1) {
        *p = 255;
        continue;
      }
      uint8_t first = 255, last = 85;
      if (mode.BGR) std::swap(first, last);
      p[0] = first;
      p[1] = 170;
      p[2] = last;
      p[3] = 255;
    }
  }
}
}  // namespace

GlyphBitmap StubEngine::glyph(const GlyphKey& key) {
  ++glyphCalls_;
  GlyphBitmap bm;
  int w, h;
  if (!box(key.ID, key.Size, &w, &h)) return bm;
  bm.W = w;
  bm.H = h;
  // The box sits 1 pixel right of the origin and entirely above the baseline.
  bm.Left = 1;
  bm.Top = bm.H;
  bm.Subpixel = key.Mode.Antialias == Antialias::kSubpixel;
  bm.Pix.assign(static_cast<size_t>(bm.W) * bm.H * (bm.Subpixel ? 4 : 1), 0);
  fill(bm, 0, 0, w, h, key.Mode);
  return bm;
}

GlyphBitmap StubEngine::glyphRun(const RunKey& key) {
  ++runCalls_;
  GlyphBitmap bm;
  // Each glyph's box where glyph() would put it, from the run's origin.
  struct placed {
    int x, y, w, h;
  };
  std::vector<placed> boxes;
  int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  for (const RunGlyph& g : key.Glyphs) {
    int w, h;
    if (!box(g.ID, key.Size, &w, &h)) continue;
    // SubpixelX counts quarter pixels. The floor + 1 and the -h put each box where glyph() would
    // place it, using the rounded DY.
    const float x = key.SubpixelX / 4.0f + g.DX;
    placed p{static_cast<int>(std::floor(x)) + 1, static_cast<int>(std::round(g.DY)) - h, w, h};
    boxes.push_back(p);
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x + p.w);
    y1 = std::max(y1, p.y + p.h);
  }
  if (boxes.empty()) return bm;
  // The bitmap spans the union of the boxes, and Left and Top give that area's corner relative to
  // the run origin.
  bm.W = x1 - x0;
  bm.H = y1 - y0;
  bm.Left = x0;
  bm.Top = -y0;
  bm.Subpixel = key.Mode.Antialias == Antialias::kSubpixel;
  bm.Pix.assign(static_cast<size_t>(bm.W) * bm.H * (bm.Subpixel ? 4 : 1), 0);
  for (const placed& p : boxes) fill(bm, p.x - x0, p.y - y0, p.w, p.h, key.Mode);
  return bm;
}

TextParams StubEngine::textParams() {
  TextParams p;
  // Fixed values, the same on every call.
  p.GammaRatios = {0, 0, 0, 0};
  p.Contrast = 1;
  p.SubpixelContrast = 1;
  return p;
}

base::Result<std::string> StubEngine::registerFont(std::span<const uint8_t> data) {
  if (data.empty()) return base::Fail("weft: no font data");
  // The stub reads no font files; it treats the data as the family name so
  // that tests can register families.
  std::string name(data.begin(), data.end());
  registered_.push_back(name);
  return name;
}

std::vector<FontFamily> StubEngine::appFamilies() {
  std::vector<FontFamily> out;
  for (const auto& f : registered_) out.push_back({f, false, true});
  return out;
}

std::vector<FontFamily> StubEngine::systemFamilies() {
  std::vector<FontFamily> out;
  for (const auto& f : families_) out.push_back({f, false, false});
  return out;
}

}  // namespace weft::text
