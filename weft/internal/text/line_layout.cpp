/*
 * Turns Params into a Layout. The text is decoded to runes, split into paragraphs at line feeds,
 * and each paragraph is shaped by the engine into lines, optionally rebalanced, truncated with a
 * mark, then emitted with vertical metrics; all lines are aligned at the end. builder holds the
 * per-build state: styleRuns must fill runs_ before any shape, runAt or padding call, and
 * paragraph sets the direction and soft-hyphen fields that breakLines, ellipsize and emit read.
 * The line budget remaining_ is shared across paragraphs, so a truncation ends the whole build.
 */
#include "weft/internal/text/line_layout.h"

#include <algorithm>
#include <cmath>

#include "base/utf.h"
#include "weft/internal/text/segment.h"

namespace weft::text {

namespace {

constexpr char32_t kSoftHyphen = 0xAD;
constexpr char32_t kLineSeparator = 0x2028;
// Tolerance for width comparisons, so a line that fits exactly is not treated as overflowing.
constexpr float kSlack = 0.001f;

// Space, tab, ideographic space U+3000 and no-break space U+00A0; these are trimmed before a mark
// and at the end of a justified line.
bool blank(char32_t r) { return r == ' ' || r == '\t' || r == 0x3000 || r == 0xA0; }

// A span field overrides the base only when set: a non-empty string or a positive size or weight.
// Italic can only be turned on, and SpacingSet lets a span set letter spacing back to zero.
Style merge(const Style& base, const Span& s) {
  Style out = base;
  if (!s.Family.empty()) out.Family = s.Family;
  if (s.Size > 0) out.Size = s.Size;
  if (s.Weight > 0) out.Weight = s.Weight;
  if (s.Italic) out.Italic = true;
  if (s.SpacingSet || s.LetterSpacing != 0) out.LetterSpacing = s.LetterSpacing;
  if (!s.Features.empty()) out.Features = s.Features;
  if (!s.Lang.empty()) out.Lang = s.Lang;
  return out;
}

// A run of the whole text with its style (before fonts are made).
struct styledRun {
  // Absolute rune range [start, end) of the run.
  int32_t start = 0, end = 0;
  TextRun run;  // End is absolute here
  // Points into spans_, so spans_ must not change after styleRuns; null for the trailing default
  // run.
  const Span* span = nullptr;
};

// A line in the making: shaped glyphs (x from the line's left edge) and the
// runes it covers.
struct pendingLine {
  ShapedLine shaped;  // absolute Start/End, absolute clusters
  float width = 0;    // with paddings, hyphen and mark
  // True when the line breaks right after a soft hyphen, so a visible hyphen is drawn.
  bool hyphen = false;
  // The line's last rune is U+2028; paragraph then appends an empty line after it.
  bool lineSep = false;
};

// Holds references to its inputs, so they must outlive the builder.
class builder {
 public:
  builder(engine& eng, const FontFor& fontFor, const Hooks& hooks, const Params& p,
          const std::string& systemLang)
      : eng_(eng), fontFor_(fontFor), hooks_(hooks), p_(p), systemLang_(systemLang) {}

  std::shared_ptr<Layout> build();

 private:
  bool styleRuns();
  std::vector<TextRun> runsFor(int32_t start, int32_t end) const;
  const TextRun& runAt(int32_t index) const;
  std::vector<ShapedLine> shape(int32_t start, int32_t end, float width, bool noWrap);
  float extraWidth(const ShapedLine& l, int32_t paraEnd, bool* hyphen) const;
  float padding(int32_t start, int32_t end) const;
  std::vector<pendingLine> breakLines(int32_t start, int32_t end, float width, float firstWidth,
                                      size_t limit);
  pendingLine ellipsize(const pendingLine& line, int32_t paraEnd, float avail);
  float hyphenWidth(int32_t at);
  void paragraph(int32_t start, int32_t end, bool first, bool last);
  void emit(pendingLine& pl, bool rtl, bool softBreak, bool paragraphEnd);

  engine& eng_;
  const FontFor& fontFor_;
  const Hooks& hooks_;
  const Params& p_;
  const std::string& systemLang_;
  std::shared_ptr<Layout> out_;
  const Font* base_ = nullptr;
  std::vector<Span> spans_;
  std::vector<styledRun> runs_;
  bool tabs_ = false;
  int remaining_ = 0;  // line budget; <= 0 with a limit means done
  // Top of the next line; after the last paragraph it becomes the layout's height.
  float y_ = 0;
  // Of the paragraph being laid out.
  bool rtl_ = false;
  bool hasSoftHyphen_ = false;
  float hyphenW_ = 0;
};

// Decodes and styles the text, then lays out paragraphs until the text ends or a paragraph
// truncates. Carets are computed before AlignLines, because shiftLine moves them together with
// each line.
std::shared_ptr<Layout> builder::build() {
  out_ = std::make_shared<Layout>();
  out_->Params = p_;
  const std::string& text = p_.Text;
  out_->Runes.reserve(text.size());
  for (size_t i = 0; i < text.size();) out_->Runes.push_back(base::DecodeUtf8(text, i));
  spans_ = DecodeSpans(p_.Spans);
  // Passed to fontFor so that fonts can be made with tab support only when the text has tabs.
  tabs_ = p_.Style.TabSize > 0 && out_->Runes.find(U'\t') != std::u32string::npos;
  // An engine that cannot make fonts (it failed to start) gives empty layouts.
  if (!styleRuns()) return out_;
  remaining_ = p_.MaxLines;
  const int32_t n = static_cast<int32_t>(out_->Runes.size());
  int32_t start = 0;
  for (bool first = true;; first = false) {
    size_t nl = out_->Runes.find(U'\n', start);
    // For "a\r\nb" the first paragraph is [0, 2) (paragraph drops the CR) and the next starts at
    // 3.
    int32_t end = nl == std::u32string::npos ? n : static_cast<int32_t>(nl);
    bool last = end == n;
    paragraph(start, end, first, last);
    if (out_->Truncated || last) break;
    start = end + 1;
  }
  for (Line& l : out_->Lines) ComputeCarets(l, out_->Runes);
  out_->Height = y_;
  AlignLines(*out_, hooks_);
  return out_;
}

// Cuts the text into runs at span End offsets, each span starting where the previous one ended.
// Ends past the text are clamped, and spans ending at or before the current point are skipped.
// Returns false only when the base font cannot be made. Example: span ends 1, 2, 3 over "abcd"
// give runs [0,1), [1,2), [2,3) plus a default run [3,4).
bool builder::styleRuns() {
  const int32_t n = static_cast<int32_t>(out_->Runes.size());
  Style base = p_.Style;
  if (base.Lang.empty()) base.Lang = systemLang_;
  base_ = fontFor_(base, tabs_);
  if (!base_) return false;
  int32_t at = 0;
  for (const Span& s : spans_) {
    int32_t end = std::clamp(s.End, at, n);
    if (end <= at) continue;
    styledRun r;
    r.start = at;
    r.end = end;
    r.span = &s;
    Style st = merge(base, s);
    // A span whose merged style equals the base reuses the base font; a span font that fails falls
    // back to it.
    r.run.Font = st == base ? base_ : fontFor_(st, tabs_);
    if (!r.run.Font) r.run.Font = base_;
    r.run.LetterSpacing = st.LetterSpacing;
    r.run.BaselineShift = s.BaselineShift + s.Baseline;
    r.run.Object = s.IsObject();
    r.run.ObjectWidth = s.ObjectWidth;
    r.run.ObjectHeight = s.ObjectHeight;
    r.run.ObjectDescent = s.ObjectDescent;
    r.run.End = end;
    runs_.push_back(r);
    at = end;
  }
  // Also added when there are no spans, so runs_ is never empty after success, which runAt's
  // back() relies on.
  if (at < n || runs_.empty()) {
    styledRun r;
    r.start = at;
    r.end = n;
    r.run.Font = base_;
    r.run.LetterSpacing = base.LetterSpacing;
    r.run.End = n;
    runs_.push_back(r);
  }
  return true;
}

// Linear search for the first run ending after index; an index at or past the text's end gets the
// last run.
const TextRun& builder::runAt(int32_t index) const {
  for (const auto& r : runs_) {
    if (index < r.end) return r.run;
  }
  return runs_.back().run;
}

// Clips runs to [start, end) and rebases End relative to start, as the engine expects. Example:
// runs ending at 1, 2 and 4 over [1, 4) give Ends 1 and 3. An empty range yields one run styled at
// start.
std::vector<TextRun> builder::runsFor(int32_t start, int32_t end) const {
  std::vector<TextRun> out;
  for (const auto& r : runs_) {
    if (r.end <= start || r.start >= end) continue;
    TextRun t = r.run;
    t.End = std::min(r.end, end) - start;
    out.push_back(t);
  }
  if (out.empty()) {
    TextRun t = runAt(start);
    t.End = end - start;
    out.push_back(t);
  }
  return out;
}

// The engine reports positions relative to the slice; they are shifted back to absolute rune
// offsets here. A noWrap request sends MaxWidth 0.
std::vector<ShapedLine> builder::shape(int32_t start, int32_t end, float width, bool noWrap) {
  std::vector<TextRun> runs = runsFor(start, end);
  ShapeRequest req;
  req.Runes = std::u32string_view(out_->Runes).substr(start, end - start);
  req.Runs = runs;
  req.RTL = rtl_;
  req.NoWrap = noWrap;
  req.MaxWidth = noWrap ? 0 : width;
  req.KeepSpaces = p_.KeepSpaces;
  req.NoBreakWords = p_.NoBreakWords;
  std::vector<ShapedLine> lines = eng_.shape(req);
  for (auto& l : lines) {
    l.Start += start;
    l.End += start;
    for (auto& g : l.Glyphs) g.Cluster += start;
  }
  return lines;
}

// Horizontal padding of inline boxes within [start, end).
float builder::padding(int32_t start, int32_t end) const {
  float pad = 0;
  for (const auto& r : runs_) {
    if (!r.span || (r.span->PaddingX == 0 && r.span->PaddingStart == 0)) continue;
    if (r.start >= start && r.start < end) pad += r.span->PaddingX + r.span->PaddingStart;
    if (r.end > start && r.end <= end) pad += r.span->PaddingX;
  }
  return pad;
}

// Width of a single hyphen in the style at `at`. paragraph measures it once, from the paragraph's
// first rune.
float builder::hyphenWidth(int32_t at) {
  std::u32string hyphen(1, U'-');
  const TextRun& run = runAt(at);
  std::vector<TextRun> runs{run};
  runs[0].End = 1;
  runs[0].Object = false;
  ShapeRequest req;
  req.Runes = hyphen;
  req.Runs = runs;
  req.NoWrap = true;
  std::vector<ShapedLine> l = eng_.shape(req);
  return l.empty() ? 0 : l[0].Width;
}

// Paddings, and the hyphen shown when the line breaks after a soft hyphen.
float builder::extraWidth(const ShapedLine& l, int32_t paraEnd, bool* hyphen) const {
  // The hyphen counts only when the line ends on a soft hyphen before the paragraph's end.
  float extra = padding(l.Start, l.End);
  *hyphen =
      hasSoftHyphen_ && l.End < paraEnd && l.End > l.Start && out_->Runes[l.End - 1] == kSoftHyphen;
  if (*hyphen) extra += hyphenW_;
  return extra;
}

// Shapes from pos to the paragraph end again and again, keeping lines, and returns at most limit
// lines. The loop runs at least once, so an empty paragraph is still shaped.
std::vector<pendingLine> builder::breakLines(int32_t start, int32_t end, float width,
                                             float firstWidth, size_t limit) {
  std::vector<pendingLine> lines;
  const bool wrap = !p_.NoWrap && width > 0;
  int32_t pos = start;
  while (pos < end || lines.empty()) {
    float w = lines.empty() ? firstWidth : width;
    std::vector<ShapedLine> shaped = shape(pos, end, w, !wrap);
    if (shaped.empty()) break;
    // A narrower first line is shaped alone; the rest with the full width.
    size_t take = w != width ? 1 : shaped.size();
    // Once a line is broken again, the rest of this batch assumed the old break, so the next pass
    // shapes again from the new position.
    bool reshape = false;
    for (size_t i = 0; i < take && !reshape; ++i) {
      ShapedLine l = std::move(shaped[i]);
      bool hyphen = false;
      float extra = extraWidth(l, end, &hyphen);
      // A line that only fits without its hyphen or paddings is broken again
      // shorter, until it fits or holds a single cluster.
      for (int tries = 0; wrap && tries < 8 && l.Width + extra > w + kSlack; ++tries) {
        if (NextGraphemeBoundary(out_->Runes, l.Start) >= static_cast<size_t>(l.End)) break;
        // Each retry narrows by the overflow times the try number; the first try (tries 0) asks
        // for w - extra, e.g. w 42 with extra 5 gives 37.
        float narrower = std::max(1.0f, w - extra - (l.Width + extra - w) * tries);
        std::vector<ShapedLine> again = shape(l.Start, end, narrower, false);
        // Stops when the engine cannot break earlier than the current end.
        if (again.empty() || again[0].End >= l.End) break;
        l = std::move(again[0]);
        extra = extraWidth(l, end, &hyphen);
        reshape = true;
      }
      pendingLine pl;
      pl.width = l.Width + extra;
      pl.hyphen = hyphen;
      pl.lineSep = l.End > l.Start && out_->Runes[l.End - 1] == kLineSeparator;
      pl.shaped = std::move(l);
      int32_t next = pl.shaped.End;
      lines.push_back(std::move(pl));
      if (next <= pos && pos < end) return lines;  // the engine made no progress
      pos = next;
      // The limit is one more than the remaining budget, which lets paragraph see that the text
      // overflows.
      if (lines.size() >= limit) return lines;
      if (pos >= end) break;
    }
    if (pos >= end) break;
  }
  return lines;
}

// Rebuilds a line as the kept clusters plus the mark. By default it keeps a prefix of the line;
// with TruncateStart it keeps a suffix and with TruncateMiddle both ends, taken alternately. The
// two latter modes measure against the rest of the paragraph.
pendingLine builder::ellipsize(const pendingLine& line, int32_t paraEnd, float avail) {
  std::u32string mark;
  {
    // An empty Ellipsis uses the built-in UTF-8 mark.
    std::string_view e = p_.Ellipsis.empty() ? std::string_view("\xE2\x80\xA6") : p_.Ellipsis;
    for (size_t i = 0; i < e.size();) mark.push_back(base::DecodeUtf8(e, i));
  }
  auto shapeMark = [&](int32_t styleAt) {
    TextRun run = runAt(styleAt);
    run.Object = false;
    run.End = static_cast<int32_t>(mark.size());
    ShapeRequest req;
    req.Runes = mark;
    req.Runs = std::span<const TextRun>(&run, 1);
    req.NoWrap = true;
    req.RTL = rtl_;
    std::vector<ShapedLine> l = eng_.shape(req);
    return l.empty() ? ShapedLine{} : std::move(l[0]);
  };
  const int32_t ls = line.shaped.Start;
  const bool fromEnd = !p_.TruncateStart && !p_.TruncateMiddle;
  // Start and middle modes take the kept tail from the paragraph's end, not the line's.
  const int32_t le = fromEnd ? line.shaped.End : paraEnd;
  ShapedLine markLine = shapeMark(ls);
  pendingLine out;
  out.shaped.Start = ls;
  out.shaped.End = fromEnd ? ls : le;
  out.shaped.Ascent = line.shaped.Ascent;
  out.shaped.Descent = line.shaped.Descent;
  out.shaped.LineGap = line.shaped.LineGap;
  // A mark wider than the room gives an empty line: no glyphs, and in end mode End equals Start.
  if (markLine.Width > avail + kSlack) return out;

  // Widths of the grapheme clusters of [ls, le), from one unwrapped shaping.
  std::vector<int32_t> cuts{ls};
  while (cuts.back() < le) {
    cuts.push_back(static_cast<int32_t>(
        NextGraphemeBoundary(std::u32string_view(out_->Runes).substr(0, le), cuts.back())));
  }
  std::vector<float> widths(cuts.size() - 1, 0);
  for (const ShapedLine& l : shape(ls, le, 0, true)) {
    for (const Glyph& g : l.Glyphs) {
      auto it = std::upper_bound(cuts.begin(), cuts.end(), g.Cluster);
      // Example: with cuts {0, 1, 3}, cluster 2 makes upper_bound point at index 2, so k is 1.
      size_t k = it == cuts.begin() ? 0 : static_cast<size_t>(it - cuts.begin()) - 1;
      if (k < widths.size()) widths[k] += g.Advance;
    }
  }
  const float budget = avail - markLine.Width + kSlack;
  size_t head = 0, tail = widths.size();  // keep [0, head) and [tail, size)
  float kept = 0;
  if (fromEnd) {
    while (head < widths.size() && kept + widths[head] <= budget) kept += widths[head++];
  } else if (p_.TruncateStart) {
    while (tail > 0 && kept + widths[tail - 1] <= budget) kept += widths[--tail];
  } else {
    // Example: with room 60, a mark of 5 and clusters 5 wide, eleven fit; the head takes six
    // ("C:/Use") and the tail five ("Lumio").
    bool front = true;
    while (head < tail) {
      size_t k = front ? head : tail - 1;
      if (kept + widths[k] > budget) break;
      kept += widths[k];
      front ? ++head : --tail;
      front = !front;
    }
  }
  int32_t a = cuts[head], b = cuts[tail];
  // No blanks right before the mark.
  while (a > ls && blank(out_->Runes[a - 1])) --a;
  if (!fromEnd) {
    while (b < le && blank(out_->Runes[b])) ++b;
  }
  // The mark takes the style of the last kept character.
  if (a > ls) markLine = shapeMark(a - 1);
  std::vector<ShapedLine> parts;
  if (a > ls) {
    auto s = shape(ls, a, 0, true);
    if (!s.empty()) parts.push_back(std::move(s[0]));
  }
  // Mark glyphs cover no runes and sit at cluster a, the cut point.
  for (auto& g : markLine.Glyphs) {
    g.Cluster = a;
    g.Runes = 0;
  }
  parts.push_back(std::move(markLine));
  if (b < le) {
    auto s = shape(b, le, 0, true);
    if (!s.empty()) parts.push_back(std::move(s[0]));
  }
  // In RTL the parts are reversed so they are placed left to right in visual order.
  if (rtl_) std::reverse(parts.begin(), parts.end());
  float x = 0;
  for (auto& part : parts) {
    float x0 = part.Glyphs.empty() ? 0 : part.Glyphs.front().X;
    for (auto& g : part.Glyphs) {
      // Each part starts after the previous part's width; a part whose first glyph has a negative
      // X is pulled right by that amount.
      g.X += x - std::min(0.0f, x0);
      out.shaped.Glyphs.push_back(g);
    }
    x += part.Width;
    out.shaped.Ascent = std::max(out.shaped.Ascent, part.Ascent);
    out.shaped.Descent = std::max(out.shaped.Descent, part.Descent);
  }
  out.shaped.Width = x;
  // In end mode the line ends at the cut; in start and middle modes it reaches the paragraph's
  // end.
  out.shaped.End = fromEnd ? a : le;
  out.width = x + padding(out.shaped.Start, out.shaped.End);
  return out;
}

// Appends a Line at y_ and advances y_. Glyph X stays relative to the line's left edge until
// AlignLines; glyph Y is moved onto the baseline.
void builder::emit(pendingLine& pl, bool rtl, bool softBreak, bool paragraphEnd) {
  Line line;
  line.Start = pl.shaped.Start;
  line.End = pl.shaped.End;
  line.RTL = rtl;
  line.softBreak = softBreak;
  line.paragraphEnd = paragraphEnd;
  float ascent = pl.shaped.Ascent, descent = pl.shaped.Descent;
  // A line without metrics, such as an empty one, takes the base font's ascent and descent.
  if (ascent == 0 && descent == 0) {
    ascent = base_->Ascent;
    descent = base_->Descent;
  }
  float height = ascent + descent + pl.shaped.LineGap;
  float top = 0;
  if (p_.Style.LineHeight > 0) {
    // A multiplier of the size, as in CSS; the leading is split evenly.
    height = p_.Style.LineHeight * p_.Style.Size;
    // Example: LineHeight 1.5 at size 10 gives a height of 15; with ascent 8 and descent 2, top is
    // 2.5 and the baseline is 10.5.
    top = (height - ascent - descent) / 2;
  }
  line.Y = y_;
  line.Height = height;
  line.Ascent = ascent;
  line.Descent = descent;
  line.Baseline = y_ + top + ascent;
  y_ += height;

  // Paddings of inline boxes shift the glyphs after them.
  float shift = 0;
  std::vector<Glyph>& glyphs = line.Glyphs;
  glyphs = std::move(pl.shaped.Glyphs);
  float hyphenShift = 0;
  // In RTL the hyphen is drawn at the left, so every other glyph moves right by its width.
  if (pl.hyphen && rtl) hyphenShift = hyphenW_;
  for (Glyph& g : glyphs) {
    for (const auto& r : runs_) {
      // A box's leading padding shifts the glyph at its first rune and everything after it; the
      // glyph ending the box adds trailing padding. Example: PaddingX 2 puts the box at 15+2=17
      // and the next glyph at 17+30+2=49.
      if (r.span && r.start == g.Cluster && g.Runes > 0) {
        shift += r.span->PaddingX + r.span->PaddingStart;
      }
    }
    g.X += shift + hyphenShift;
    g.Y += line.Baseline;
    for (const auto& r : runs_) {
      if (r.span && g.Runes > 0 && r.end == g.Cluster + g.Runes) shift += r.span->PaddingX;
    }
  }
  if (pl.hyphen) {
    std::u32string hyphen(1, U'-');
    // The hyphen takes the style of the line's last rune.
    TextRun run = runAt(line.End - 1);
    run.Object = false;
    run.End = 1;
    ShapeRequest req;
    req.Runes = hyphen;
    req.Runs = std::span<const TextRun>(&run, 1);
    req.NoWrap = true;
    std::vector<ShapedLine> h = eng_.shape(req);
    if (!h.empty()) {
      // In LTR the hyphen follows the shaped width plus the accumulated paddings; in RTL it sits
      // at 0.
      float x = rtl ? 0 : pl.shaped.Width + shift;
      for (Glyph g : h[0].Glyphs) {
        g.X += x;
        g.Y += line.Baseline;
        g.Cluster = line.End - 1;
        g.Runes = 0;
        glyphs.push_back(g);
      }
    }
  }
  line.Width = pl.width;
  line.padding = padding(line.Start, line.End);
  out_->Lines.push_back(std::move(line));
}

// Lays out [start, end) with a trailing CR dropped, and spends remaining_ when MaxLines is set.
void builder::paragraph(int32_t start, int32_t end, bool first, bool last) {
  const std::u32string& runes = out_->Runes;
  if (end > start && runes[end - 1] == U'\r') --end;
  rtl_ = p_.RTL;
  for (int32_t i = start; i < end; ++i) {
    // The first strong character sets the direction; neutral-only text keeps the base RTL.
    int d = StrongDirection(runes[i]);
    if (d != 0) {
      rtl_ = d < 0;
      break;
    }
  }
  hasSoftHyphen_ =
      std::find(runes.begin() + start, runes.begin() + end, kSoftHyphen) != runes.begin() + end;
  hyphenW_ = hasSoftHyphen_ ? hyphenWidth(start) : 0;

  const bool wrap = !p_.NoWrap && p_.Width > 0;
  const float width = wrap ? p_.Width : 0;
  float firstWidth = width;
  if (first && wrap && p_.Indent > 0) firstWidth = std::max(1.0f, width - p_.Indent);
  const bool limited = p_.MaxLines >= 1;
  // Asks for one line more than remains, so an overflow shows up as lines.size() > remaining_.
  size_t limit = limited ? static_cast<size_t>(remaining_) + 1 : SIZE_MAX;
  std::vector<pendingLine> lines = breakLines(start, end, width, firstWidth, limit);

  const bool cut = limited && lines.size() > static_cast<size_t>(remaining_);
  if (p_.Balance && wrap && lines.size() > 1 && !cut) {
    float target = 0;
    if (hooks_.Balance) {
      std::vector<Line> preview;
      for (const auto& l : lines) preview.push_back(Line{.Width = l.width});
      target = hooks_.Balance(preview, width);
    } else {
      // The narrowest width that keeps the number of lines.
      float lo = 0, hi = width;
      for (const auto& l : lines) lo = std::max(lo, l.width);
      // Binary search between half the widest line and the full width, up to ten steps or until
      // within 0.5, for the narrowest width that keeps the line count.
      lo = std::max(lo * 0.5f, 1.0f);
      for (int i = 0; i < 10 && hi - lo > 0.5f; ++i) {
        float mid = (lo + hi) / 2;
        if (breakLines(start, end, mid, std::min(mid, firstWidth), lines.size() + 1).size() ==
            lines.size()) {
          hi = mid;
        } else {
          lo = mid;
        }
      }
      target = hi;
    }
    // A target is used only when it is positive and narrower than the width.
    if (target > 0 && target < width) {
      lines = breakLines(start, end, target, std::min(target, firstWidth), limit);
    }
  }
  if (p_.Pretty && hooks_.Pretty && wrap && lines.size() > 1 && !cut) {
    std::vector<Line> preview;
    for (const auto& l : lines) {
      preview.push_back(Line{.Width = l.width, .Start = l.shaped.Start, .End = l.shaped.End});
    }
    float target = hooks_.Pretty(preview, runes, width);
    if (target > 0 && target < width) {
      lines = breakLines(start, end, target, std::min(target, firstWidth), limit);
    }
  }

  // A paragraph ending in a line separator ends with an empty line.
  if (!lines.empty() && lines.back().lineSep && lines.back().shaped.End == end) {
    pendingLine empty;
    empty.shaped.Start = empty.shaped.End = end;
    lines.push_back(std::move(empty));
  }

  bool truncate = false;
  if (limited) {
    size_t allowed = static_cast<size_t>(remaining_);
    if (lines.size() > allowed) {
      truncate = true;
      lines.resize(allowed);
    } else if (lines.size() == allowed && !last) {
      truncate = true;
    } else if (p_.Width > 0 && lines.size() == allowed && lines.back().width > p_.Width + kSlack) {
      truncate = true;
    }
  }
  if (truncate && !lines.empty()) {
    float avail = p_.Width > 0 ? p_.Width : INFINITY;
    // A single first line loses the indent from its room.
    if (first && lines.size() == 1 && p_.Indent > 0) avail = std::max(1.0f, avail - p_.Indent);
    lines.back() = ellipsize(lines.back(), end, avail);
    out_->Truncated = true;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    bool lastLine = i + 1 == lines.size();
    emit(lines[i], rtl_, !lastLine, lastLine);
  }
  if (limited) remaining_ -= static_cast<int>(lines.size());
}

// Moves a line together with its glyphs, carets and visual stops, so they stay consistent.
void shiftLine(Line& l, float dx) {
  if (dx == 0) return;
  l.X += dx;
  for (Glyph& g : l.Glyphs) g.X += dx;
  for (float& c : l.Carets) c += dx;
  for (float& c : l.Upstream) c += dx;
  for (VisualStop& v : l.Visual) v.X += dx;
}

}  // namespace

// Spreads width - line.Width over gaps. The gaps are the spaces or U+3000 before the trailing
// blanks, or, when the line has none, the breaks between adjacent clusters. A gap glyph's advance
// grows and later glyphs shift. Example: "aa bb cc" at 40 in 50 has two spaces, so each gets 5.
// Returns the added width, or 0 when nothing changes.
float JustifyBySpaces(Line& line, std::u32string_view runes, float width) {
  float extra = width - line.Width;
  if (extra <= 0 || line.Glyphs.empty()) return 0;
  int32_t contentEnd = line.End;
  while (contentEnd > line.Start && blank(runes[contentEnd - 1])) --contentEnd;
  auto eligibleSpace = [&](const Glyph& g) {
    return g.Runes > 0 && g.Cluster < contentEnd &&
           (runes[g.Cluster] == ' ' || runes[g.Cluster] == 0x3000);
  };
  std::vector<Glyph>& gs = line.Glyphs;
  // Sorted by X so the shift builds up in visual order.
  std::stable_sort(gs.begin(), gs.end(), [](const Glyph& a, const Glyph& b) { return a.X < b.X; });
  int spaces = 0;
  for (const Glyph& g : gs) spaces += eligibleSpace(g);
  // Without spaces (Chinese text) the room goes between clusters.
  auto gapAfter = [&](size_t i) {
    if (spaces > 0) return eligibleSpace(gs[i]);
    return gs[i].Runes > 0 && gs[i].Cluster < contentEnd && i + 1 < gs.size() &&
           gs[i + 1].Cluster != gs[i].Cluster && gs[i + 1].Runes > 0 &&
           gs[i + 1].Cluster < contentEnd;
  };
  int gaps = 0;
  for (size_t i = 0; i < gs.size(); ++i) gaps += gapAfter(i);
  if (gaps == 0) return 0;
  const float each = extra / gaps;
  float shift = 0;
  for (size_t i = 0; i < gs.size(); ++i) {
    bool gap = gapAfter(i);
    gs[i].X += shift;
    if (gap) {
      gs[i].Advance += each;
      shift += each;
    }
  }
  return extra;
}

// Sets the layout's Width to the widest line, with the first line counting its indent. Each
// soft-broken line may then be justified, and every line is shifted to its alignment; RTL swaps
// start and end. Width 0 aligns within the natural width.
void AlignLines(Layout& layout, const Hooks& hooks) {
  const Params& p = layout.Params;
  const float indent = std::max(0.0f, p.Indent);
  const bool justify = p.Justify && p.Width > 0 && !p.NoWrap;
  float natural = 0;
  for (size_t i = 0; i < layout.Lines.size(); ++i) {
    natural = std::max(natural, layout.Lines[i].Width + (i == 0 ? indent : 0));
  }
  layout.Width = natural;
  const float avail = p.Width > 0 ? p.Width : natural;
  for (size_t i = 0; i < layout.Lines.size(); ++i) {
    Line& line = layout.Lines[i];
    const float lineIndent = i == 0 ? indent : 0;
    bool justified = false;
    if (justify && line.softBreak) {
      // Brought back to X 0 so justification works in line-local coordinates before the final
      // shift.
      shiftLine(line, -line.X);
      float widened = hooks.Justify ? hooks.Justify(line, layout.Runes, avail - lineIndent)
                                    : JustifyBySpaces(line, layout.Runes, avail - lineIndent);
      if (widened > 0) {
        line.Width += widened;
        ComputeCarets(line, layout.Runes);
        justified = true;
      }
    }
    uint8_t a = p.Align;
    // The last line of a justified paragraph has no soft break, so it is not widened and is
    // start-aligned.
    if (justified || a == kAlignJustified) a = kAlignStart;
    if (line.RTL && a == kAlignStart) {
      a = kAlignEnd;
    } else if (line.RTL && a == kAlignEnd) {
      a = kAlignStart;
    }
    float x;
    if (a == kAlignCenter) {
      x = (avail - lineIndent - line.Width) / 2 + (line.RTL ? 0 : lineIndent);
    } else if (a == kAlignEnd || a == kAlignRight) {
      // kAlignRight is not swapped for RTL, so it stays at avail - width, e.g. 90.
      x = avail - line.Width - (line.RTL ? lineIndent : 0);
    } else {
      x = line.RTL ? 0 : lineIndent;
    }
    shiftLine(line, x - line.X);
  }
}

// Makes a new builder for each call, so no state carries over between layouts.
std::shared_ptr<Layout> BuildLayout(engine& eng, const FontFor& fontFor, const Hooks& hooks,
                                    const Params& p, const std::string& systemLang) {
  builder b(eng, fontFor, hooks, p, systemLang);
  return b.build();
}

}  // namespace weft::text
