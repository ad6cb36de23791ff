// Layout of the tree, boxes at a size, and leaf measuring.
#include "weft/ui/layout.h"

#include <algorithm>

#include "weft/ui/engine.h"
#include "weft/ui/layout_util.h"

namespace weft::ui {
namespace {

constexpr float kTextInputWidth = 200;

// An icon is as tall as its font size, and as wide as its picture's aspect.
float iconWidth(const node* n) {
  if (n->svg == nullptr || n->svg->Height <= 0) return 0;
  return n->svg->Width * n->ts.size / n->svg->Height;
}

}  // namespace

// Lays out in two passes: layoutBox sizes the tree with each child's x and y relative to its
// parent, then place walks it once, turning those offsets into absolute positions. The computed
// and reused counters count boxes for this call only.
void layouter::layoutTree(node* root, float width, float height) {
  beginLayout(root);
  computed = reused = 0;
  root->x = root->y = 0;
  layoutBox(root, width, height);
  place(root, 0, 0);
}

void layouter::layoutBox(node* n, float w, float h) {
  n->laidOut = true;
  layoutRecord& rec = n->rec;
  // A box is reused only when the node is marked reusable and its record holds a box for exactly
  // this width and height. Any other size computes it again, and keepBox records the result.
  if (n->reusable && rec.hasBox && rec.w == w && rec.h == h) {
    reuseBox(n);
    ++reused;
    return;
  }
  computeBox(n, w, h);
  ++computed;
  keepBox(n);
}

void layouter::relayoutAt(node* n, float w, float h) {
  // place adds its offsets to n->x and n->y, so the old absolute position is saved and the
  // position is reset to zero first. Without the reset the subtree would be placed at twice its
  // old position.
  const float x = n->x, y = n->y;
  layoutBox(n, w, h);
  n->x = n->y = 0;
  place(n, x, y);
}

void layouter::computeBox(node* n, float w, float h) {
  n->w = w;
  n->h = h;
  n->contentW = w;
  n->contentH = h;
  // Content-box size: the box minus horizontal or vertical padding and border, never below zero.
  const float cw = std::max(w - hpb(n), 0.0f);
  const float ch = std::max(h - vpb(n), 0.0f);
  switch (n->ls.kind) {
    case Kind::Text:
      // Text is laid out at least 1 wide, so a zero-width box still gets a layout.
      n->textLayout = &layoutText(n, std::max(cw, 1.0f), false);
      return;
    case Kind::Image:
    case Kind::Icon:
    case Kind::TextInput:  // the editor lays its text out when painted
      return;
    case Kind::Box:
      break;
  }
  const bool scrolls = n->ls.scrollX || n->ls.scrollY;
  // An empty box that does not scroll keeps the given size as its content size and has no children
  // to place.
  if (n->first == nullptr && !scrolls) return;
  float ow = 0, oh = 0;
  if (n->first != nullptr) {
    // On a scrolling axis the content gets unbounded room so it can overflow. ow and oh receive
    // the extent it actually takes.
    flexLayout(n, true, n->ls.scrollX ? Inf : cw, n->ls.scrollY ? Inf : ch, ow, oh);
  }
  if (scrolls) {
    // A right-to-left horizontal scroller whose content is narrower than
    // itself shows the content at its right edge.
    if (n->ls.scrollX && n->ls.rtl() && ow < cw) {
      for (node* k = n->first; k != nullptr; k = k->next) {
        if (!k->ls.absolute && !k->ls.hidden) k->x += cw - ow;
      }
    }
    // The content size adds padding and border back and is never smaller than the box. place uses
    // contentW - w and contentH - h as the furthest scroll.
    n->contentW = std::max(ow, cw) + hpb(n);
    n->contentH = std::max(oh, ch) + vpb(n);
  }
  // Absolutely positioned children: placed by their insets inside the
  // padding box (stretched between two insets when their size is auto),
  // else at their fit size at the content origin.
  const auto& b = n->ls.border;
  // Padding-box size: the box minus its borders only, since insets are measured from inside the
  // border.
  const float pw = std::max(w - b[Left] - b[Right], 0.0f);
  const float ph = std::max(h - b[Top] - b[Bottom], 0.0f);
  for (node* k = n->first; k != nullptr; k = k->next) {
    if (!k->ls.absolute || k->ls.hidden) continue;
    const auto& in = k->ls.inset;
    const bool l = definite(in[Left]), r = definite(in[Right]);
    const bool t = definite(in[Top]), bo = definite(in[Bottom]);
    // An auto width with both horizontal insets stretches between them. For example, a 400 padding
    // box with insets 10 and 30 gives 360 before clamping. Otherwise the child gets its fit width
    // within the content width.
    float kw = k->ls.width.unit == Unit::Auto && l && r ? clampW(k, pw - in[Left] - in[Right], cw)
                                                        : fitWidth(k, cw, cw);
    float kh = k->ls.height.unit == Unit::Auto && t && bo ? clampH(k, ph - in[Top] - in[Bottom], ch)
                                                          : clampH(k, naturalHeight(k, kw, ch), ch);
    layoutBox(k, kw, kh);
    // A left inset wins over a right one, and a right inset anchors the child's right edge. With
    // neither, the child sits at the content origin. These are offsets in the parent; place adds
    // the parent's position later.
    k->x = l ? b[Left] + in[Left] : r ? w - b[Right] - in[Right] - kw : n->ls.pad[Left] + b[Left];
    k->y = t ? b[Top] + in[Top] : bo ? h - b[Bottom] - in[Bottom] - kh : n->ls.pad[Top] + b[Top];
  }
}

void layouter::place(node* n, float px, float py) {
  n->x += px;
  n->y += py;
  float ox = n->x, oy = n->y;
  if (n->ls.scrollX || n->ls.scrollY) {
    // In-flow children move by the scroll position, kept within the content.
    state* st = n->st;
    // Any stored scroll is kept within 0 and the overflow. For example, content 500 wide in a 200
    // box limits scrollX to 0 through 300. An axis that does not scroll is reset to 0.
    st->scrollX =
        n->ls.scrollX ? std::clamp(st->scrollX, 0.0f, std::max(n->contentW - n->w, 0.0f)) : 0;
    st->scrollY =
        n->ls.scrollY ? std::clamp(st->scrollY, 0.0f, std::max(n->contentH - n->h, 0.0f)) : 0;
    ox -= st->scrollX;
    oy -= st->scrollY;
  }
  for (node* k = n->first; k != nullptr; k = k->next) {
    // Hidden children and children not laid out in this pass are skipped, so their old coordinates
    // are not shifted again.
    if (k->ls.hidden || !k->laidOut) continue;
    if (k->ls.absolute) {
      // Absolute children are placed against the unscrolled box and do not move with the scroll.
      place(k, n->x, n->y);
    } else {
      place(k, ox, oy);
    }
  }
}

// Measuring.

layoutRecord& layouter::touch(node* n) {
  layoutRecord& r = n->rec;
  // The record is cleared on the first touch in each pass, as set by counter. A minContent of -1
  // means not yet measured, and the list of measured heights starts empty.
  if (r.measureStamp == counter) return r;
  r.measureStamp = counter;
  r.minContent = r.maxContent = -1;
  r.nmeasured = 0;
  return r;
}

float layouter::minContentWidth(node* n) { return measureIntrinsic(n).minContent; }

float layouter::maxContentWidth(node* n) { return measureIntrinsic(n).maxContent; }

layoutRecord& layouter::measureIntrinsic(node* n) {
  layoutRecord& r = touch(n);
  if (r.minContent >= 0) return r;
  const layoutStyle& s = n->ls;
  // A pixel width fixes both intrinsic widths to that width after clamping, and padding and border
  // are not added on top.
  if (s.width.unit == Unit::Px) {
    r.minContent = r.maxContent = clampW(n, s.width.value, Inf);
    return r;
  }
  const float pb = hpb(n);
  float mn = 0, mx = 0;
  switch (s.kind) {
    case Kind::Text: {
      state* st = n->st;
      syncText(n);
      auto& key = st->intrinsic;
      const textKey tk = n->ts.key();
      // The state's intrinsic cache is used only when the text style and every wrapping flag
      // match. Inline runs are always measured again.
      if (key.valid && !n->inlineRun && key.style == tk && key.maxLines == s.maxLines &&
          key.noWrap == s.noWrap && key.rtl == s.rtl() && key.single == s.single) {
        mn = st->intrinsicMin;
        mx = st->intrinsicMax;
      } else {
        mx = measureTextWidth(n, 0, false);
        // With noWrap the minimum equals the maximum, and a single-line element may shrink to 0.
        // Otherwise the minimum is measured at width 1 with words not broken.
        if (s.noWrap) {
          mn = mx;
        } else if (s.single) {
          mn = 0;
        } else {
          mn = measureTextWidth(n, 1, true);
        }
        key.valid = true;
        key.style = tk;
        key.maxLines = s.maxLines;
        key.noWrap = s.noWrap;
        key.rtl = s.rtl();
        key.single = s.single;
        st->intrinsicMin = mn;
        st->intrinsicMax = mx;
      }
      break;
    }
    case Kind::Image: {
      float nh;
      // An image's max-content width is its natural width, and its minimum stays 0.
      n->naturalSize(mx, nh);
      break;
    }
    case Kind::Icon:
      mn = mx = iconWidth(n);
      break;
    case Kind::TextInput:
      mx = kTextInputWidth;
      break;
    case Kind::Box: {
      float mnSum = 0, mxSum = 0, mnMax = 0, mxMax = 0;
      int count = 0;
      for (node* k = n->first; k != nullptr; k = k->next) {
        if (k->ls.absolute || k->ls.hidden) continue;
        const layoutRecord& kr = measureIntrinsic(k);
        const layoutStyle& ks = k->ls;
        float cmn = clampW(k, kr.minContent, Inf);
        float cmx = clampW(k, kr.maxContent, Inf);
        // In a row, a pixel basis replaces the child's max contribution. With grow 0 it is raised
        // toward min(maxContent, autoMin). For example, basis 50 with minContent 80 and maxContent
        // 120 gives 80. With shrink 0 it is capped at maxContent, and clipX makes autoMin 0.
        if (s.row && ks.basis.unit == Unit::Px) {
          float v = clampW(k, ks.basis.value, Inf);
          float autoMin = ks.clipX ? 0 : kr.minContent;
          if (ks.grow == 0) v = std::max(v, std::min(kr.maxContent, autoMin));
          if (ks.shrink == 0) v = std::min(v, kr.maxContent);
          cmx = v;
        }
        // Margins that are not definite, such as auto, count as zero.
        float m = (definite(ks.margin[Left]) ? ks.margin[Left] : 0) +
                  (definite(ks.margin[Right]) ? ks.margin[Right] : 0);
        mnSum += cmn + m;
        mxSum += cmx + m;
        mnMax = std::max(mnMax, cmn + m);
        mxMax = std::max(mxMax, cmx + m);
        ++count;
      }
      if (s.row) {
        // For example, three children with max widths 40, 60 and 20 and gapX 8 give a max of 136.
        // A wrapping row's minimum is only its widest child.
        float gaps = count > 1 ? static_cast<float>(count - 1) * s.gapX : 0;
        mx = mxSum + gaps;
        mn = s.wrap ? mnMax : mnSum + gaps;
      } else {
        mn = mnMax;
        mx = mxMax;
      }
      // A scroller can shrink to nothing, because its content scrolls instead.
      if (s.scrollX || s.scrollY) mn = 0;
      break;
    }
  }
  r.minContent = mn + pb;
  r.maxContent = mx + pb;
  return r;
}

float layouter::naturalHeight(node* n, float w, float availH) {
  const layoutStyle& s = n->ls;
  float v;
  // A resolved height wins. Next an aspect ratio derives it from w, and a childless box is only
  // its padding and border.
  if (resolveLength(s.height, availH, v)) return v;
  if (s.aspect > 0) return w / s.aspect;
  if (s.kind == Kind::Box && n->first == nullptr) return vpb(n);
  {
    const layoutRecord& r = touch(n);
    // Heights already measured in this pass are looked up by exact width.
    for (int i = 0; i < r.nmeasured; ++i) {
      if (r.measured[i].w == w) return r.measured[i].h;
    }
  }
  const float cw = std::max(w - hpb(n), 0.0f);
  float content = 0;
  switch (s.kind) {
    case Kind::Text:
      content = layoutText(n, std::max(cw, 1.0f), false).Height;
      break;
    case Kind::Image:
    case Kind::Icon: {
      float nw, nh;
      n->naturalSize(nw, nh);
      if (s.kind == Kind::Icon) {
        nw = iconWidth(n);
        nh = n->ts.size;
      }
      // The picture's aspect is scaled to the content width. For example, a 200 by 100 image in
      // 150 of content is 75 high, and a zero natural width gives 0.
      content = nw > 0 ? cw * nh / nw : 0;
      break;
    }
    case Kind::TextInput: {
      const TextLayout& tl = layoutText(n, 0, false);
      // A text input is one line high: its first line's height, or the whole layout height when
      // there are no lines.
      content = tl.Lines == 0 ? tl.Height : tl.FirstHeight;
      break;
    }
    case Kind::Box: {
      float ow, oh;
      flexLayout(n, false, cw, Inf, ow, oh);
      content = oh;
      break;
    }
  }
  const float h = content + vpb(n);
  // Re-read the record: measuring the content may have measured this node.
  layoutRecord& r = touch(n);
  // Only the first four widths measured in a pass are kept. Any other width is measured on every
  // call.
  if (r.nmeasured < 4) r.measured[r.nmeasured++] = measuredHeight{w, h};
  return h;
}

float layouter::fitWidth(node* n, float avail, float containerW) {
  const layoutStyle& s = n->ls;
  float v;
  if (resolveLength(s.width, containerW, v)) return clampW(n, v, containerW);
  if (s.aspect > 0 && s.height.unit == Unit::Px)
    return clampW(n, s.height.value * s.aspect, containerW);
  const layoutRecord& r = measureIntrinsic(n);
  // Shrink-to-fit: the available width is clamped between the min and max content widths. For
  // example, with min 80 and max 300, an available 200 gives 200 and 50 gives 80. An indefinite
  // width gives 300.
  v = definite(avail) ? std::min(std::max(r.minContent, avail), r.maxContent) : r.maxContent;
  return clampW(n, v, containerW);
}

float layouter::baselineOf(node* n) {
  switch (n->ls.kind) {
    case Kind::Text:
      // Text uses the layout stored by computeBox, so its baseline is known only after the node is
      // laid out. A result of -1 means no baseline.
      if (n->textLayout == nullptr || n->textLayout->Lines == 0) return -1;
      return n->textLayout->FirstBaseline + n->ls.pad[Top] + n->ls.border[Top];
    case Kind::TextInput: {
      const TextLayout& tl = layoutText(n, 0, false);
      if (tl.Lines == 0) return -1;
      return tl.FirstBaseline + n->ls.pad[Top] + n->ls.border[Top];
    }
    case Kind::Image:
    case Kind::Icon:
      return -1;
    case Kind::Box:
      break;
  }
  // A row takes its first in-flow child whose own or inherited alignment is Baseline, else its
  // first in-flow child. A column always takes its first in-flow child. The child's baseline is
  // offset by the child's y.
  node* pick = nullptr;
  for (node* k = n->first; k != nullptr; k = k->next) {
    if (k->ls.absolute || k->ls.hidden) continue;
    if (pick == nullptr) pick = k;
    if (n->ls.row) {
      Align a = k->ls.self != Align::Unset ? k->ls.self : n->ls.align;
      if (a == Align::Baseline) {
        pick = k;
        break;
      }
    } else {
      break;
    }
  }
  if (pick == nullptr) return -1;
  float b = baselineOf(pick);
  return b < 0 ? -1 : b + pick->y;
}

void layouter::textParams(node* n, std::string_view text, float width, bool noBreakWords,
                          TextParams& p) {
  const layoutStyle& s = n->ls;
  p.Text = text;
  p.Style.Family = rt_->families[n->ts.family];
  p.Style.Size = n->ts.size;
  p.Style.Weight = n->ts.weight;
  p.Style.Italic = n->ts.italic;
  p.Style.LineHeight = n->ts.lineHeight;
  p.Style.LetterSpacing = n->ts.letterSpacing;
  p.Width = width;
  p.MaxLines = n->ls.kind == Kind::TextInput ? 1 : s.maxLines;
  p.NoWrap = s.noWrap;
  p.NoBreakWords = noBreakWords;
  p.Ellipsis = s.ellipsis;
  p.RTL = s.rtl();
  p.Align = static_cast<TextAlign>(n->ts.align);
  p.Spans = {};
  // Each span records only how it differs from the node's style, and italic is set only when the
  // node itself is not italic. spans_ is refilled on each call.
  if (n->inlineRun) {
    spans_.clear();
    for (const node::inlineSpan& s : n->extras().spans) {
      TextSpan t;
      t.End = s.end;
      if (s.ts.family != n->ts.family) t.Family = rt_->families[s.ts.family];
      if (s.ts.size != n->ts.size) t.Size = s.ts.size;
      if (s.ts.weight != n->ts.weight) t.Weight = s.ts.weight;
      t.Italic = s.ts.italic && !n->ts.italic;
      spans_.push_back(t);
    }
    p.Spans = spans_;
  }
}

float layouter::measureTextWidth(node* n, float width, bool noBreakWords) {
  TextParams p;
  textParams(n, n->st->text, width, noBreakWords, p);
  // Width measuring lays out into scratch_ and is not cached, so each call runs the text system.
  // textLayouts counts it.
  rt_->text->Layout(p, scratch_);
  ++textLayouts;
  return scratch_.Width;
}

// The text a node lays out, on its state (a text element sets it when it is
// built; a text input measures its editor's text, or one space when empty).
// A new text-system generation empties the state's text caches.
void layouter::settleText(node* n) {
  state* st = n->st;
  // The state still shows an inline run that the node no longer has, so its own text is restored.
  if (st->inlineRun && !n->inlineRun) {
    // The inline children are gone: the element shows its own text again.
    st->inlineRun = false;
    st->setText(st->ownText);
  }
}

const std::string& layouter::syncText(node* n) {
  settleText(n);
  state* st = n->st;
  if (n->ls.kind == Kind::TextInput) {
    // An empty editor is measured as one space, so the input keeps a line's height.
    st->setText(st->editorText.empty() ? std::string_view(" ") : st->editorText);
  }
  const uint64_t gen = rt_->text->Generation();
  // A new text-system generation drops layouts made by the old one.
  if (st->textGeneration != gen) {
    st->textGeneration = gen;
    st->dropTextCaches();
  }
  return st->text;
}

// Text through the state's two-entry cache of layouts.
const TextLayout& layouter::layoutText(node* n, float width, bool noBreakWords) {
  state* st = n->st;
  const layoutStyle& s = n->ls;
  const std::string& text = syncText(n);
  const int maxLines = n->ls.kind == Kind::TextInput ? 1 : s.maxLines;
  const textKey tk = n->ts.key();
  // The two entries act as least-recently-used. A hit marks the other entry as older, and a miss
  // overwrites the older entry and marks the other one older. Inline runs always miss.
  for (int i = 0; i < 2; ++i) {
    textCacheEntry& e = st->textCache[i];
    if (e.valid && !n->inlineRun && e.width == width && e.noBreakWords == noBreakWords &&
        e.maxLines == maxLines && e.noWrap == s.noWrap && e.rtl == s.rtl() && e.style == tk) {
      st->textOlder = static_cast<uint8_t>(1 - i);
      return e.layout;
    }
  }
  const int slot = st->textOlder;
  textCacheEntry& e = st->textCache[slot];
  st->textOlder = static_cast<uint8_t>(1 - slot);
  e.valid = true;
  e.style = tk;
  e.width = width;
  e.maxLines = maxLines;
  e.noWrap = s.noWrap;
  e.noBreakWords = noBreakWords;
  e.rtl = s.rtl();
  TextParams p;
  textParams(n, text, width, noBreakWords, p);
  rt_->text->Layout(p, e.layout);
  ++textLayouts;
  return e.layout;
}

}  // namespace weft::ui
