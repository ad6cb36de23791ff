// Caret stops and selection rectangles from cluster metrics.
#include <algorithm>
#include <cmath>

#include "weft/internal/text/layout.h"
#include "weft/internal/text/segment.h"

namespace weft::text {

// Fills three per-line tables from the shaped glyphs. Carets[k] is the downstream x of boundary
// Start+k. Upstream[k] is the x when the caret belongs to the text before that boundary, and it is
// cleared when it never differs from Carets. Visual holds the stops sorted by x, and it is built
// only when some cluster runs against the line's direction.
void ComputeCarets(Line& line, std::u32string_view runes) {
  const int32_t n = line.End - line.Start;
  // There is one slot per boundary, so n runes give n + 1 slots. NaN marks a slot that no cluster
  // has set yet; the pass after the glyph loop fills these slots.
  line.Carets.assign(n + 1, NAN);
  line.Upstream.assign(n + 1, NAN);
  line.Visual.clear();
  std::vector<float>& down = line.Carets;
  std::vector<float>& up = line.Upstream;
  bool mixed = false;
  const auto& g = line.Glyphs;
  for (size_t i = 0; i < g.size();) {
    // A glyph with no runes cannot start a cluster. It is skipped here, and the inner loop below
    // also stops at such a glyph.
    if (g[i].Runes <= 0) {
      ++i;
      continue;
    }
    // One glyph cluster: consecutive glyphs sharing the first rune.
    size_t j = i;
    float l = g[i].X, r = g[i].X + g[i].Advance;
    int32_t runesIn = g[i].Runes;
    // The cluster grows while glyphs share the first glyph's Cluster index. It spans the union of
    // their ink advances, and its rune count is the largest one any of them reports.
    for (++j; j < g.size() && g[j].Cluster == g[i].Cluster && g[j].Runes > 0; ++j) {
      l = std::min(l, g[j].X);
      r = std::max(r, g[j].X + g[j].Advance);
      runesIn = std::max(runesIn, g[j].Runes);
    }
    const bool rtl = g[i].RTL;
    // A single cluster whose direction differs from the line's direction is enough to make the
    // line mixed and to build the Visual stops below.
    mixed |= rtl != line.RTL;
    // The cluster's rune range is clipped to the line, so a cluster that crosses a wrap only
    // writes slots belonging to this line.
    int32_t a = std::max(g[i].Cluster, line.Start);
    int32_t b = std::min(g[i].Cluster + runesIn, line.End);
    // A ligature spans several graphemes; each gets an equal share.
    std::vector<int32_t> cuts{a};
    // The text is cut at b so that NextGraphemeBoundary never steps past the cluster. The min is a
    // second cap. For "ffi" as one glyph of three graphemes at a, cuts becomes {a, a+1, a+2, a+3}.
    while (cuts.back() < b) {
      cuts.push_back(std::min<int32_t>(
          b, static_cast<int32_t>(NextGraphemeBoundary(runes.substr(0, b), cuts.back()))));
    }
    // With the three-grapheme ligature above, 15 units wide, each grapheme gets 15 / 3 = 5. A
    // cluster clipped to nothing (a == b) leaves only one cut, so share is 0 and the loop below
    // does not run.
    const float share = cuts.size() > 1 ? (r - l) / float(cuts.size() - 1) : 0;
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
      // Right-to-left clusters are measured from their right edge. With l = 10, r = 25 and share =
      // 5, grapheme 0 leads at 25 and trails at 20, and grapheme 1 leads at 20.
      float lead = rtl ? r - share * k : l + share * k;
      float trail = rtl ? lead - share : lead + share;
      // Every rune of the grapheme, not only its first one, gets the leading edge as its
      // downstream x. An index inside a grapheme therefore places the caret where the grapheme
      // starts.
      for (int32_t q = cuts[k]; q < cuts[k + 1]; ++q) down[q - line.Start] = lead;
      // Inside a grapheme there is no stop; the caret stays at its leading edge.
      for (int32_t q = cuts[k] + 1; q < cuts[k + 1]; ++q) up[q - line.Start] = lead;
      // The boundary that ends this grapheme is written as upstream. Its downstream x comes from
      // the next cluster or, if nothing sets it, from the fill pass below.
      up[cuts[k + 1] - line.Start] = trail;
    }
    // Carries on after the last glyph of this cluster.
    i = j;
  }
  // Runes without glyphs (dropped controls) carry the previous edge.
  float edge = line.RTL ? line.X + line.Width : line.X;
  // Each unset downstream slot takes the upstream x set there when there is one, and otherwise the
  // x of the previous boundary, starting from the line's leading edge. Each unset upstream slot
  // takes the downstream x.
  for (int32_t k = 0; k <= n; ++k) {
    if (std::isnan(down[k])) down[k] = std::isnan(up[k]) ? edge : up[k];
    if (std::isnan(up[k])) up[k] = down[k];
    edge = down[k];
  }
  // The first boundary has nothing before it on this line; the last nothing after.
  up[0] = down[0];
  down[n] = up[n];
  bool differs = false;
  for (int32_t k = 0; k <= n; ++k) differs |= std::fabs(up[k] - down[k]) > 1e-4f;
  // When no boundary has two distinct x values, the empty Upstream tells CaretAt, PositionAt and
  // AppendSelection to use Carets for both affinities.
  if (!differs) {
    up.clear();
  }
  // MoveCaret only looks at Visual when it is non-empty, so lines that run in one direction keep
  // logical movement.
  if (mixed) {
    int32_t k = 0;
    while (k <= n) {
      int32_t idx = line.Start + k;
      line.Visual.push_back({down[k], {idx, Affinity::kDownstream}});
      // An upstream stop is added only where it lies at a different x. In the mixed-direction
      // test, boundary 3 gets stops at 25 (downstream) and 15 (upstream).
      if (!up.empty() && std::fabs(up[k] - down[k]) > 1e-4f) {
        line.Visual.push_back({up[k], {idx, Affinity::kUpstream}});
      }
      if (k == n) break;
      // The walk goes grapheme by grapheme over the line's text, so no stop falls inside a
      // cluster.
      k = static_cast<int32_t>(NextGraphemeBoundary(runes.substr(0, line.End), idx)) - line.Start;
    }
    // The sort is stable, so stops at equal x keep their logical order. MoveCaret skips over runs
    // of equal x.
    std::stable_sort(line.Visual.begin(), line.Visual.end(),
                     [](const VisualStop& x, const VisualStop& y) { return x.X < y.X; });
  }
}

std::vector<int32_t> Layout::Graphemes() const { return GraphemeBoundaries(Runes); }
std::vector<int32_t> Layout::Words() const { return WordBoundaries(Runes); }

size_t Layout::LineOf(CaretPosition pos) const {
  if (Lines.empty()) return 0;
  for (size_t i = 0; i < Lines.size(); ++i) {
    const Line& l = Lines[i];
    if (pos.Index > l.End) continue;
    // Only soft breaks move the caret forward. At a hard break the index before the line feed
    // stays on its line whatever the affinity.
    if (pos.Index == l.End && l.softBreak && pos.Affinity == Affinity::kDownstream &&
        i + 1 < Lines.size() && Lines[i + 1].Start == pos.Index) {
      return i + 1;
    }
    return i;
  }
  return Lines.size() - 1;
}

// Returns a zero-width rectangle spanning the line's height at the caret's x. An index outside the
// text is clamped to it, and then to the chosen line.
Rect Layout::CaretAt(int32_t index, Affinity affinity) const {
  if (Lines.empty()) return {};
  index = std::clamp<int32_t>(index, 0, static_cast<int32_t>(Runes.size()));
  const Line& l = Lines[LineOf({index, affinity})];
  int32_t k = std::clamp(index, l.Start, l.End) - l.Start;
  // The upstream table is used only when it exists. Otherwise both affinities share Carets.
  float x = affinity == Affinity::kUpstream && !l.Upstream.empty() ? l.Upstream[k] : l.Carets[k];
  return {x, l.Y, 0, l.Height};
}

// Picks the first line whose bottom lies below y, or the last line when y is past every line. Then
// it picks the grapheme boundary on that line, under either affinity, whose x is nearest to the
// hit.
CaretPosition Layout::PositionAt(float x, float y) const {
  if (Lines.empty()) return {};
  size_t li = Lines.size() - 1;
  for (size_t i = 0; i < Lines.size(); ++i) {
    if (y < Lines[i].Y + Lines[i].Height) {
      li = i;
      break;
    }
  }
  const Line& l = Lines[li];
  CaretPosition best{l.Start, Affinity::kDownstream};
  float bestDist = INFINITY;
  // The comparison is strict, so on a tie the earlier candidate wins. At a given boundary that is
  // the downstream one.
  auto consider = [&](float cx, CaretPosition p) {
    float d = std::fabs(cx - x);
    if (d < bestDist) {
      bestDist = d;
      best = p;
    }
  };
  int32_t k = l.Start;
  while (true) {
    // Each boundary is tried downstream first and then upstream, when the line keeps a separate
    // upstream table.
    consider(l.Carets[k - l.Start], {k, Affinity::kDownstream});
    if (!l.Upstream.empty()) consider(l.Upstream[k - l.Start], {k, Affinity::kUpstream});
    if (k >= l.End) break;
    k = static_cast<int32_t>(NextGraphemeBoundary(std::u32string_view(Runes).substr(0, l.End), k));
  }
  // At a wrap the end of this line and the start of the next are one index;
  // the affinity keeps the caret on the line that was hit.
  if (best.Index == l.End && l.softBreak) best.Affinity = Affinity::kUpstream;
  // The line's start is forced downstream unless the line is empty, where start and end are the
  // same index and the soft-break rule above applies.
  if (best.Index == l.Start && best.Index != l.End) best.Affinity = Affinity::kDownstream;
  return best;
}

// Visual movement on a mixed line steps through the x-sorted stops. Otherwise, and when that runs
// off the line, movement is logical. A right-to-left line flips the direction of logical movement.
// Word moves skip the stops and use WordBoundary.
CaretPosition Layout::MoveCaret(CaretPosition pos, int direction, bool byWord, bool visual) const {
  const int32_t n = static_cast<int32_t>(Runes.size());
  pos.Index = std::clamp(pos.Index, 0, n);
  if (visual && !Lines.empty()) {
    const Line& l = Lines[LineOf(pos)];
    if (!l.Visual.empty() && !byWord) {
      // cur equal to the size means no stop matches yet. The first stop at this index is taken,
      // and a later one replaces it only if its affinity also matches.
      size_t cur = l.Visual.size();
      for (size_t i = 0; i < l.Visual.size(); ++i) {
        if (l.Visual[i].Pos.Index == pos.Index &&
            (cur == l.Visual.size() || l.Visual[i].Pos.Affinity == pos.Affinity)) {
          cur = i;
        }
      }
      if (cur < l.Visual.size()) {
        long next = static_cast<long>(cur) + (direction > 0 ? 1 : -1);
        // Skip stops at the same x (the two sides of one boundary).
        while (next >= 0 && next < static_cast<long>(l.Visual.size()) &&
               std::fabs(l.Visual[next].X - l.Visual[cur].X) < 1e-4f) {
          next += direction > 0 ? 1 : -1;
        }
        // Stepping past either end of the stops falls through to logical movement, with the
        // direction flipped on right-to-left lines.
        if (next >= 0 && next < static_cast<long>(l.Visual.size())) return l.Visual[next].Pos;
      }
    }
    // On a right-to-left line, +1 (rightward) becomes backward in the text. In the right-to-left
    // test, moving right from 2 reaches 1.
    if (l.RTL) direction = -direction;
  }
  if (byWord) return {WordBoundary(Runes, pos.Index, direction > 0), Affinity::kDownstream};
  if (direction > 0) {
    if (pos.Index >= n) return {n, Affinity::kDownstream};
    // Forward movement takes the next grapheme boundary, so from 2 in "a😀é b" it skips the
    // combining accent and lands on 4.
    return {static_cast<int32_t>(NextGraphemeBoundary(Runes, pos.Index)), Affinity::kDownstream};
  }
  if (pos.Index <= 0) return {0, Affinity::kDownstream};
  std::vector<int32_t> b = Graphemes();
  // lower_bound finds the first boundary at or after the index, and the one before it is the
  // previous stop. With boundaries {0, 1, 2, 4, 5}, both 4 and 3 (inside "é") give 2.
  auto it = std::lower_bound(b.begin(), b.end(), pos.Index);
  return {*(it - 1), Affinity::kDownstream};
}

// For each line the range overlaps, this builds one span per grapheme, from its downstream start x
// to its upstream end x. The spans are sorted and those that touch are merged into rectangles. In
// mixed text the Hebrew letters give spans [20, 25] and [15, 20], which merge into one box 15..25.
void Layout::AppendSelection(std::vector<Rect>& out, int32_t start, int32_t end) const {
  if (start > end) std::swap(start, end);
  for (const Line& l : Lines) {
    int32_t a = std::max(start, l.Start), b = std::min(end, l.End);
    // A line that shares no rune with the range adds nothing, so an empty range gives no
    // rectangles.
    if (a >= b) continue;
    // Without an upstream table the downstream x of the end boundary serves as its upstream edge.
    const std::vector<float>& up = l.Upstream.empty() ? l.Carets : l.Upstream;
    std::vector<std::pair<float, float>> spans;
    int32_t k = a;
    while (k < b) {
      int32_t next = std::min<int32_t>(b, static_cast<int32_t>(NextGraphemeBoundary(
                                              std::u32string_view(Runes).substr(0, l.End), k)));
      // min and max order the two edges, because right-to-left graphemes have their start on the
      // right.
      float x0 = l.Carets[k - l.Start], x1 = up[next - l.Start];
      spans.push_back({std::min(x0, x1), std::max(x0, x1)});
      k = next;
    }
    std::sort(spans.begin(), spans.end());
    // Merging only joins rectangles added for this line. Each line's spans start a fresh
    // rectangle.
    size_t first = out.size();
    for (auto [x0, x1] : spans) {
      // A gap of up to 1e-3 still joins two spans, so float rounding between adjacent graphemes
      // does not split a box.
      if (out.size() > first && x0 <= out.back().X + out.back().W + 1e-3f) {
        out.back().W = std::max(out.back().W, x1 - out.back().X);
      } else {
        out.push_back({x0, l.Y, x1 - x0, l.Height});
      }
    }
  }
}

// Returns the rectangles of one range in a fresh vector. The endpoints may come in either order.
std::vector<Rect> Layout::SelectionRanges(int32_t start, int32_t end) const {
  std::vector<Rect> out;
  AppendSelection(out, start, end);
  return out;
}

}  // namespace weft::text
