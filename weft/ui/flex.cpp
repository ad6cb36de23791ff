// The flex algorithm, in the order of its description: collect items (flex
// base and hypothetical sizes, line breaking), resolve flexible lengths, cross
// sizes, baselines, align-content, stretch, then placement.
#include <algorithm>
#include <cmath>

#include "weft/ui/engine.h"
#include "weft/ui/layout.h"
#include "weft/ui/layout_util.h"

namespace weft::ui {
namespace {

// Bit flags for an item's automatic margins, kept in flexItem::autoMask. Placement reads the
// main-axis bits to share free space and the cross-axis bits to position the item in its line.
enum : uint8_t { kAutoMainStart = 1, kAutoMainEnd = 2, kAutoCrossStart = 4, kAutoCrossEnd = 8 };

// Margin on an edge; automatic (+inf) margins count as 0.
float marginOf(const node* n, int edge) {
  float m = n->ls.margin[edge];
  return definite(m) ? m : 0;
}
// A margin that is not definite is treated as automatic. marginOf gives it 0 so that it adds
// nothing to the item's outer size.
bool autoMargin(const node* n, int edge) { return !definite(n->ls.margin[edge]); }

// An in-flow element's relative offset on one axis: the leading inset, else
// the trailing one reversed.
float relativeOffset(const node* n, int lead, int trail) {
  const auto& in = n->ls.inset;
  if (definite(in[lead])) return in[lead];
  if (definite(in[trail])) return -in[trail];
  return 0;
}

// Freezing and distribution of free space on one line (items [first, end)).
void resolveFlexible(flexItem* items, int count, float M, float gapMain, float lineMain) {
  const float gaps = count > 0 ? static_cast<float>(count - 1) * gapMain : 0;
  // This reduces to M > lineMain, where lineMain is the sum of the items' outer hypothetical sizes
  // plus the gaps. So the items grow when the container has room left and shrink otherwise.
  const bool growing = M - gaps > lineMain - gaps;
  for (int i = 0; i < count; ++i) {
    flexItem& it = items[i];
    it.target = it.hyp;
    float factor = growing ? it.grow : it.shrink;
    // An item is frozen at its hypothetical size if its factor is zero, or if its base size is
    // already beyond the clamped size in the direction of flexing.
    it.frozen = factor == 0 || (growing && it.base > it.hyp) || (!growing && it.base < it.hyp);
  }
  // Each round that does not break freezes at least one item, because a nonzero violation needs a
  // clamped item of the same sign. That bounds the loop at count rounds.
  for (int round = 0; round < count; ++round) {
    // R is the free space left after the gaps, the frozen items' targets and the unfrozen items'
    // bases, with margins counted. With M=300, no gaps and bases 100 and 100 with grow 1 and 2,
    // R=100 and S=3.
    float R = M - gaps;
    float S = 0;
    for (int i = 0; i < count; ++i) {
      const flexItem& it = items[i];
      if (it.frozen) {
        R -= it.target + it.marginMain;
      } else {
        R -= it.base + it.marginMain;
        S += growing ? it.grow : it.shrink;
      }
    }
    if (S == 0) break;
    // No fractional-sum rule: the whole free space is distributed even when
    // the factors add up to less than 1.
    float violation = 0;
    for (int i = 0; i < count; ++i) {
      flexItem& it = items[i];
      if (it.frozen) continue;
      float factor = growing ? it.grow : it.shrink;
      // When shrinking, R is negative and the shrink factor is already scaled by the inner base
      // size. In the growing example the targets become 133.3 and 166.7.
      it.unclamped = it.base + factor * R / S;
      it.target = std::max(std::min(it.unclamped, it.maxMain), it.minMain);
      violation += it.target - it.unclamped;
    }
    // A positive total means the min clamps dominated, so the items raised by their minimum are
    // frozen. A negative total freezes the items cut by their maximum. The next round then
    // redistributes among the rest.
    if (violation == 0) break;
    for (int i = 0; i < count; ++i) {
      flexItem& it = items[i];
      if (it.frozen) continue;
      if (violation > 0 && it.target > it.unclamped) it.frozen = true;
      if (violation < 0 && it.target < it.unclamped) it.frozen = true;
    }
  }
}

}  // namespace

// The children are measured, and laid out and positioned only when placing is true. items_ and
// lines_ work as stacks: this call pushes above the sizes it finds and pops back before returning,
// so nested containers laid out through layoutBox can reuse them.
void layouter::flexLayout(node* c, bool placing, float availW, float availH, float& outW,
                          float& outH) {
  const layoutStyle& cs = c->ls;
  const bool row = cs.row;
  const bool rtl = cs.rtl();
  const float M = row ? availW : availH;
  const float C = row ? availH : availW;
  const bool defM = definite(M), defC = definite(C);
  const float gapMain = row ? cs.gapX : cs.gapY;
  const float gapCross = row ? cs.gapY : cs.gapX;
  const Align contAlign = cs.align == Align::Unset ? Align::Stretch : cs.align;
  // Row direction under RTL and the reverse flag each flip the main axis, so when both apply they
  // cancel.
  const bool mirrorMain = (row && rtl) != cs.reverse;
  const bool mirrorCross = (!row && rtl) != cs.wrapReverse;
  // Leading and trailing edges in flow order, physical edges.
  const int mainLead = row ? (mirrorMain ? Right : Left) : (mirrorMain ? Bottom : Top);
  const int mainTrail = row ? (mirrorMain ? Left : Right) : (mirrorMain ? Top : Bottom);
  const int crossLead = row ? (mirrorCross ? Bottom : Top) : (mirrorCross ? Right : Left);
  const int crossTrail = row ? (mirrorCross ? Top : Bottom) : (mirrorCross ? Left : Right);

  // These stack heights mark where this container's entries begin. Item and line indices below are
  // absolute positions in these vectors.
  const size_t base = items_.size();
  const size_t lbase = lines_.size();

  // 1. Collect the in-flow children.
  flexLine line{static_cast<int>(base), static_cast<int>(base), 0, 0, 0, 0};
  for (node* k = c->first; k != nullptr; k = k->next) {
    // Absolute and hidden children take no part in flex sizing or placement here.
    if (k->ls.absolute || k->ls.hidden) continue;
    const layoutStyle& ks = k->ls;
    flexItem it{};
    it.n = k;
    const auto& m = ks.margin;
    // Margins are resolved only if some margin is nonzero. An automatic margin is not definite, so
    // it also passes this test and gets its bit in autoMask.
    if (m[Top] != 0 || m[Right] != 0 || m[Bottom] != 0 || m[Left] != 0) {
      it.lead = marginOf(k, mainLead);
      it.marginMain = it.lead + marginOf(k, mainTrail);
      it.crossLead = marginOf(k, crossLead);
      it.marginCr = it.crossLead + marginOf(k, crossTrail);
      it.autoMask = static_cast<uint8_t>((autoMargin(k, mainLead) ? kAutoMainStart : 0) |
                                         (autoMargin(k, mainTrail) ? kAutoMainEnd : 0) |
                                         (autoMargin(k, crossLead) ? kAutoCrossStart : 0) |
                                         (autoMargin(k, crossTrail) ? kAutoCrossEnd : 0));
    }
    // The child's own alignment overrides the container's, and an unset container alignment means
    // Stretch.
    it.align = ks.self != Align::Unset ? ks.self : contAlign;
    float crossLen = 0;
    const bool definiteCross = resolveLength(row ? ks.height : ks.width, C, crossLen);
    // A child with a definite cross size keeps it: stretching applies to
    // auto cross sizes only.
    it.stretch = it.align == Align::Stretch && ks.kind != Kind::Icon &&
                 (it.autoMask & (kAutoCrossStart | kAutoCrossEnd)) == 0 && !definiteCross;
    // This records whether the cross axis has min or max bounds. Step 7 then clamps the stretched
    // size instead of only enlarging it.
    it.crossMinMax = row ? (ks.minH.set | ks.maxH.set) != 0 : (ks.minW.set | ks.maxW.set) != 0;

    float g = 0;
    const bool hasG = resolveLength(row ? ks.width : ks.height, M, g);

    // Cross size.
    if (row) {
      if (definiteCross) {
        it.cross = clampH(k, crossLen, C);
        it.crossKnown = true;
      } else if (it.stretch && ks.aspect == 0 && !cs.wrap && defC) {
        it.cross = clampH(k, C - it.marginCr, C);
        it.crossKnown = true;
      }
    } else {
      if (definiteCross) {
        it.cross = clampW(k, crossLen, C);
      } else if (it.stretch && !cs.wrap && defC) {
        it.cross = clampW(k, C - it.marginCr, C);
      } else if (ks.aspect > 0 && ks.height.unit == Unit::Px) {
        it.cross = clampW(k, ks.height.value * ks.aspect, C);
      } else {
        float mn = minContentWidth(k), mx = maxContentWidth(k);
        // The width is the available width clamped between the min- and max-content widths. With
        // min 40, max 200, C 150 and margins 10, the width is min(max(40,140),200)=140.
        float v = defC ? std::min(std::max(mn, C - it.marginCr), mx) : mx;
        it.cross = clampW(k, v, C);
      }
      it.crossKnown = true;
    }

    // Flex base size.
    float b = 0;
    // The base size comes from the basis if it resolves, then from the main size, then from
    // content: the max-content width for rows, or the natural height at the chosen width for
    // columns.
    if (!resolveLength(ks.basis, M, b)) {
      if (hasG) {
        b = g;
      } else if (row) {
        b = maxContentWidth(k);
      } else {
        b = naturalHeight(k, it.cross, M);
      }
    }

    // Main-axis bounds, with the automatic minimum.
    const bound& minB = row ? ks.minW : ks.minH;
    const bound& maxB = row ? ks.maxW : ks.maxH;
    float maxMain = upperBound(maxB, M);
    float minMain = 0;
    // With no explicit minimum, a content-based minimum applies unless the axis clips. It is
    // capped by the maximum and by a definite main size. Columns apply it only to items that do
    // not grow.
    if (!lowerBound(minB, M, minMain)) {
      minMain = 0;
      if (row) {
        if (!ks.clipX) {
          minMain = std::min(minContentWidth(k), maxMain);
          if (hasG) minMain = std::min(minMain, g);
        }
      } else if (!ks.clipY && ks.grow == 0) {
        minMain = std::min(naturalHeight(k, it.cross, M), maxMain);
        if (hasG) minMain = std::min(minMain, g);
      }
    }
    const float pb = row ? hpb(k) : vpb(k);
    it.pb = pb;
    it.base = std::max(b, pb);
    it.minMain = std::max(minMain, pb);
    it.maxMain = std::max(maxMain, pb);
    it.hyp = std::max(std::min(it.base, it.maxMain), it.minMain);
    it.grow = ks.grow;
    // The shrink factor is scaled by the inner base size, so larger items give up more space. An
    // item whose base does not exceed its padding and border gets zero and stays frozen.
    it.shrink = ks.shrink * std::max(it.base - pb, 0.0f);
    it.target = it.hyp;

    // Line breaking.
    const bool hasItem = line.end > line.first;
    // A new line starts when the next outer size plus the gap would pass M. With M=100, gap 10,
    // line.main 60 and a next size of 40, the total 110 wraps. A line always keeps at least one
    // item.
    if (cs.wrap && defM && hasItem && line.main + gapMain + it.hyp + it.marginMain > M) {
      lines_.push_back(line);
      line = flexLine{line.end, line.end, 0, 0, 0, 0};
    }
    line.main += (line.end > line.first ? gapMain : 0) + it.hyp + it.marginMain;
    items_.push_back(it);
    ++line.end;
  }
  // The last line is always pushed, even when it is empty, so nlines is at least 1.
  lines_.push_back(line);
  const size_t nlines = lines_.size() - lbase;

  // 2. Resolve flexible lengths.
  for (size_t l = lbase; l < lines_.size(); ++l) {
    flexLine& ln = lines_[l];
    int count = ln.end - ln.first;
    // With an indefinite main size, the items keep their hypothetical sizes and line.main stays as
    // collected.
    if (defM) {
      resolveFlexible(&items_[ln.first], count, M, gapMain, ln.main);
      float sum = count > 0 ? static_cast<float>(count - 1) * gapMain : 0;
      for (int i = ln.first; i < ln.end; ++i) sum += items_[i].target + items_[i].marginMain;
      ln.main = sum;
    }
  }

  // 3. Cross sizes; each line's cross size is its largest outer cross size.
  for (size_t l = lbase; l < lbase + nlines; ++l) {
    const int first = lines_[l].first, end = lines_[l].end;
    float lc = 0;
    for (int i = first; i < end; ++i) {
      if (!items_[i].crossKnown) {
        node* k = items_[i].n;
        float hgt = naturalHeight(k, items_[i].target, C);
        items_[i].cross = clampH(k, hgt, C);
        items_[i].crossKnown = true;
      }
      lc = std::max(lc, items_[i].cross + items_[i].marginCr);
    }
    lines_[l].cross = lc;
  }

  // 4. Baselines.
  for (size_t l = lbase; l < lbase + nlines; ++l) {
    const int first = lines_[l].first, end = lines_[l].end;
    float maxB = 0, maxBelow = 0;
    bool any = false;
    for (int i = first; i < end; ++i) {
      // Under wrapReverse, baseline items get no baseline. At placement they fall through to a
      // cross offset of 0.
      if (items_[i].align != Align::Baseline || cs.wrapReverse) continue;
      if ((items_[i].autoMask & (kAutoCrossStart | kAutoCrossEnd)) != 0) continue;
      node* k = items_[i].n;
      float b;
      if (row) {
        // The item is laid out early at its final size so its baseline can be read. laidOut stops
        // step 9 from laying it out again. A negative baseline means none was found, and the
        // item's bottom edge is used instead.
        layoutBox(k, items_[i].target, items_[i].cross);
        items_[i].laidOut = true;
        float kb = baselineOf(k);
        b = (kb >= 0 ? kb : items_[i].cross) + marginOf(k, Top);
      } else {
        b = rtl ? marginOf(k, Right) + items_[i].cross : marginOf(k, Left);
      }
      flexItem& it = items_[i];
      it.baseline = b;
      it.baselineDone = true;
      maxB = any ? std::max(maxB, b) : b;
      // The line must hold the tallest part above and below the shared baseline. Baselines 10 and
      // 20 with heights 30 and 20 give maxB 20 and maxBelow 20, so the line is at least 40.
      maxBelow = std::max(maxBelow, it.cross + it.marginCr - b);
      any = true;
    }
    if (any) {
      lines_[l].baseline = maxB;
      lines_[l].cross = std::max(lines_[l].cross, maxB + maxBelow);
    }
  }

  // 5. A single line of a non-wrapping container takes a definite cross size.
  if (nlines == 1 && !cs.wrap && defC) lines_[lbase].cross = C;
  float totalCross = 0;
  for (size_t l = lbase; l < lbase + nlines; ++l) totalCross += lines_[l].cross;
  if (nlines > 1) totalCross += static_cast<float>(nlines - 1) * gapCross;

  // 6. Align content.
  float acOffset = 0, acSpacing = 0;
  // Content alignment needs a definite cross size and either wrapping or several lines. Only
  // Center and End use a negative free space, which lets lines overflow the start side.
  if (cs.alignContent != Align::Unset && defC && nlines >= 1 && (cs.wrap || nlines > 1)) {
    const float d = C - totalCross;
    const float f = std::max(d, 0.0f);
    const auto n = static_cast<float>(nlines);
    switch (cs.alignContent) {
      case Align::Center:
        acOffset = d < 0 ? d / 2 : f / 2;
        break;
      case Align::End:
        acOffset = d < 0 ? d : f;
        break;
      case Align::Stretch:
        if (d > 0) {
          for (size_t l = lbase; l < lbase + nlines; ++l) lines_[l].cross += d / n;
        }
        break;
      case Align::SpaceBetween:
        // With C=100, two lines of 30 and no gap, f is 40, so the second line starts 40 past the
        // end of the first.
        if (nlines > 1) acSpacing = f / (n - 1);
        break;
      case Align::SpaceAround:
        acSpacing = f / n;
        acOffset = acSpacing / 2;
        break;
      case Align::SpaceEvenly:
        acSpacing = f / (n + 1);
        acOffset = acSpacing;
        break;
      default:
        break;
    }
  }

  // 7. Stretch.
  for (size_t l = lbase; l < lbase + nlines; ++l) {
    const float lc = lines_[l].cross;
    for (int i = lines_[l].first; i < lines_[l].end; ++i) {
      flexItem& it = items_[i];
      if (!it.stretch) continue;
      // Stretched items fill their line minus their margins. Without cross bounds they never
      // shrink below their measured size.
      float want = lc - it.marginCr;
      if (it.crossMinMax) {
        it.cross = row ? clampH(it.n, want, C) : clampW(it.n, want, C);
      } else {
        it.cross = std::max(want, it.cross);
      }
    }
  }

  // 8. Main extent.
  float mainExtent = 0;
  for (size_t l = lbase; l < lbase + nlines; ++l) mainExtent = std::max(mainExtent, lines_[l].main);

  // 9. Placement.
  if (placing) {
    // Free main space is measured against the definite size, or else against the longest line.
    const float Mp = defM ? M : mainExtent;
    const float crossSize = defC ? C : totalCross;
    const float ox = cs.pad[Left] + cs.border[Left];
    const float oy = cs.pad[Top] + cs.border[Top];
    float linePos = acOffset;
    for (size_t l = lbase; l < lbase + nlines; ++l) {
      const int first = lines_[l].first, end = lines_[l].end;
      const int count = end - first;
      // An overflowing line gets no free space and starts at its leading edge.
      const float f = std::max(Mp - lines_[l].main, 0.0f);
      int autos = 0;
      for (int i = first; i < end; ++i) {
        autos += (items_[i].autoMask & kAutoMainStart) ? 1 : 0;
        autos += (items_[i].autoMask & kAutoMainEnd) ? 1 : 0;
      }
      float start = 0, spacing = 0, per = 0;
      // Automatic main margins take all the free space, shared equally among them, and justify is
      // ignored. With f=60 and one item with both margins automatic, per is 30 on each side.
      if (autos > 0) {
        per = f / static_cast<float>(autos);
      } else {
        switch (cs.justify) {
          case Align::Center:
            start = f / 2;
            break;
          case Align::End:
            start = f;
            break;
          case Align::SpaceBetween:
            if (count > 1) spacing = f / static_cast<float>(count - 1);
            break;
          case Align::SpaceAround:
            if (count > 0) {
              spacing = f / static_cast<float>(count);
              start = spacing / 2;
            }
            break;
          case Align::SpaceEvenly:
            spacing = f / static_cast<float>(count + 1);
            start = spacing;
            break;
          default:
            break;
        }
      }
      float cursor = start;
      for (int i = first; i < end; ++i) {
        const flexItem it = items_[i];  // copy: layoutBox below may grow items_
        if (it.autoMask & kAutoMainStart) cursor += per;
        const float pos = cursor + it.lead;
        // A mirrored position is measured from the far end of the main size, minus the item's own
        // length.
        const float mainPos = mirrorMain ? Mp - pos - it.target : pos;
        // d is the line's spare cross space for this item. Automatic cross margins take it first,
        // with half on each side when both are automatic. Stretch and Start leave the offset at 0.
        const float d = lines_[l].cross - it.cross - it.marginCr;
        float cp = 0;
        if (it.autoMask & kAutoCrossStart) {
          cp = std::max(d, 0.0f);
          if (it.autoMask & kAutoCrossEnd) cp /= 2;
        } else if (it.autoMask & kAutoCrossEnd) {
          cp = 0;
        } else if (it.align == Align::Baseline && it.baselineDone) {
          cp = lines_[l].baseline - it.baseline;
        } else if (it.align == Align::Center) {
          cp = d / 2;
        } else if (it.align == Align::End) {
          cp = d;
        }
        cp += it.crossLead + linePos;
        // The cross position is mirrored against the container's cross size, or against the total
        // line extent when that size is not definite.
        const float crossPos = mirrorCross ? crossSize - cp - it.cross : cp;
        node* k = it.n;
        const float w = row ? it.target : it.cross;
        const float hgt = row ? it.cross : it.target;
        if (!it.laidOut) layoutBox(k, w, hgt);
        // Padding, border and the relative offset are added after mirroring, in physical
        // coordinates.
        k->x = (row ? mainPos : crossPos) + ox + relativeOffset(k, Left, Right);
        k->y = (row ? crossPos : mainPos) + oy + relativeOffset(k, Top, Bottom);
        // The cursor moves past the trailing margin, any automatic trailing share, the gap and the
        // justify spacing.
        cursor = pos + it.target + (it.marginMain - it.lead) +
                 ((it.autoMask & kAutoMainEnd) ? per : 0) + gapMain + spacing;
      }
      // Each line starts after the previous one's cross size, the cross gap and the align-content
      // spacing.
      linePos += lines_[l].cross + gapCross + acSpacing;
    }
  }

  // 10. Result.
  outW = row ? mainExtent : totalCross;
  outH = row ? totalCross : mainExtent;
  // Popping back to the saved heights leaves the stacks as the caller had them.
  items_.resize(base);
  lines_.resize(lbase);
}

}  // namespace weft::ui
