/*
 * Computes an element's style from its parent's style and its declarations. ComputeStyle copies
 * the parent, resets the non-inherited properties to their initial values, merges custom
 * properties, and then resolves each declaration in turn. A declaration may first need var()
 * substitution; then the CSS-wide keywords are handled, and any other value goes to apply, which
 * calls the property's parser. The property table links names to ids and an inheritance flag.
 * copyProp moves one property between styles and serves inherit, initial, unset and invalid or
 * unresolvable values.
 */
#include "weft/internal/svg/style.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace weft::svg {
namespace {

// kPropCount sizes kProps and never names a real property.
enum Prop {
  kFill,
  kFillOpacity,
  kFillRule,
  kStroke,
  kStrokeWidth,
  kStrokeOpacity,
  kLinecap,
  kLinejoin,
  kMiterlimit,
  kDasharray,
  kDashoffset,
  kOpacity,
  kColor,
  kDisplay,
  kVisibility,
  kPaintOrder,
  kClipPath,
  kClipRule,
  kMask,
  kMaskType,
  kStopColor,
  kStopOpacity,
  kFont,
  kFontFamily,
  kFontSize,
  kFontWeight,
  kFontStyle,
  kLetterSpacing,
  kTextAnchor,
  kDominantBaseline,
  kAlignmentBaseline,
  kWhiteSpace,
  kMarker,
  kMarkerStart,
  kMarkerMid,
  kMarkerEnd,
  kOverflow,
  kPropCount
};

struct PropInfo {
  std::string_view name;
  Prop id;
  bool inherited;
};

// Each supported property with its inheritance flag; ComputeStyle resets those marked false to
// initial values for every element, and unset chooses parent or initial by it.
constexpr std::array<PropInfo, kPropCount> kProps = {{
    {"fill", kFill, true},
    {"fill-opacity", kFillOpacity, true},
    {"fill-rule", kFillRule, true},
    {"stroke", kStroke, true},
    {"stroke-width", kStrokeWidth, true},
    {"stroke-opacity", kStrokeOpacity, true},
    {"stroke-linecap", kLinecap, true},
    {"stroke-linejoin", kLinejoin, true},
    {"stroke-miterlimit", kMiterlimit, true},
    {"stroke-dasharray", kDasharray, true},
    {"stroke-dashoffset", kDashoffset, true},
    {"opacity", kOpacity, false},
    {"color", kColor, true},
    {"display", kDisplay, false},
    {"visibility", kVisibility, true},
    {"paint-order", kPaintOrder, true},
    {"clip-path", kClipPath, false},
    {"clip-rule", kClipRule, true},
    {"mask", kMask, false},
    {"mask-type", kMaskType, false},
    {"stop-color", kStopColor, false},
    {"stop-opacity", kStopOpacity, false},
    {"font", kFont, true},
    {"font-family", kFontFamily, true},
    {"font-size", kFontSize, true},
    {"font-weight", kFontWeight, true},
    {"font-style", kFontStyle, true},
    {"letter-spacing", kLetterSpacing, true},
    {"text-anchor", kTextAnchor, true},
    {"dominant-baseline", kDominantBaseline, true},
    {"alignment-baseline", kAlignmentBaseline, false},
    {"white-space", kWhiteSpace, true},
    {"marker", kMarker, true},
    {"marker-start", kMarkerStart, true},
    {"marker-mid", kMarkerMid, true},
    {"marker-end", kMarkerEnd, true},
    {"overflow", kOverflow, false},
}};

// Recognised by IsPresentationAttribute but absent from kProps, so ComputeStyle never applies
// them.
constexpr std::array<std::string_view, 11> kUnsupported = {
    "filter",       "mix-blend-mode", "vector-effect",  "text-decoration",
    "word-spacing", "writing-mode",   "baseline-shift", "font-variant",
    "font-stretch", "textLength",     "lengthAdjust"};

// Linear, case-sensitive exact match; custom "--" names are never found.
const PropInfo* findProp(std::string_view name) {
  for (const PropInfo& p : kProps)
    if (p.name == name) return &p;
  return nullptr;
}

// A default-constructed Style shared by all callers; its field defaults are the initial values.
const Style& initialStyle() {
  static const Style s;
  return s;
}

// Copies one property from `src` (parent or initial style).
void copyProp(Style& d, const Style& s, Prop id) {
  // Shorthand ids copy every longhand they set: font copies family, size, weight and italic,
  // marker all three marker references. color and stop-color bring their current flags along.
  switch (id) {
    case kFill:
      d.fill = s.fill;
      break;
    case kFillOpacity:
      d.fill_opacity = s.fill_opacity;
      break;
    case kFillRule:
      d.fill_even_odd = s.fill_even_odd;
      break;
    case kStroke:
      d.stroke = s.stroke;
      break;
    case kStrokeWidth:
      d.stroke_width = s.stroke_width;
      break;
    case kStrokeOpacity:
      d.stroke_opacity = s.stroke_opacity;
      break;
    case kLinecap:
      d.cap = s.cap;
      break;
    case kLinejoin:
      d.join = s.join;
      break;
    case kMiterlimit:
      d.miter = s.miter;
      break;
    case kDasharray:
      d.dashes = s.dashes;
      break;
    case kDashoffset:
      d.dash_offset = s.dash_offset;
      break;
    case kOpacity:
      d.opacity = s.opacity;
      break;
    case kColor:
      d.color = s.color, d.color_current = s.color_current;
      break;
    case kDisplay:
      d.display = s.display;
      break;
    case kVisibility:
      d.visible = s.visible;
      break;
    case kPaintOrder:
      std::copy_n(s.paint_order, 3, d.paint_order);
      break;
    case kClipPath:
      d.clip_path = s.clip_path;
      break;
    case kClipRule:
      d.clip_even_odd = s.clip_even_odd;
      break;
    case kMask:
      d.mask = s.mask;
      break;
    case kMaskType:
      d.mask_alpha = s.mask_alpha;
      break;
    case kStopColor:
      d.stop_color = s.stop_color, d.stop_current = s.stop_current;
      break;
    case kStopOpacity:
      d.stop_opacity = s.stop_opacity;
      break;
    case kFont:
      d.font_family = s.font_family, d.font_size = s.font_size, d.font_weight = s.font_weight;
      d.italic = s.italic;
      break;
    case kFontFamily:
      d.font_family = s.font_family;
      break;
    case kFontSize:
      d.font_size = s.font_size;
      break;
    case kFontWeight:
      d.font_weight = s.font_weight;
      break;
    case kFontStyle:
      d.italic = s.italic;
      break;
    case kLetterSpacing:
      d.letter_spacing = s.letter_spacing;
      break;
    case kTextAnchor:
      d.text_anchor = s.text_anchor;
      break;
    case kDominantBaseline:
      d.dominant_baseline = s.dominant_baseline;
      break;
    case kAlignmentBaseline:
      d.alignment_baseline = s.alignment_baseline;
      break;
    case kWhiteSpace:
      d.preserve_space = s.preserve_space;
      break;
    case kMarker:
      d.marker_start = s.marker_start, d.marker_mid = s.marker_mid, d.marker_end = s.marker_end;
      break;
    case kMarkerStart:
      d.marker_start = s.marker_start;
      break;
    case kMarkerMid:
      d.marker_mid = s.marker_mid;
      break;
    case kMarkerEnd:
      d.marker_end = s.marker_end;
      break;
    case kOverflow:
      d.overflow_visible = s.overflow_visible;
      break;
    case kPropCount:
      break;
  }
}

// ASCII only; other bytes pass through unchanged.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A trailing % divides by 100 and the result is clamped: "150%" gives 1, "-0.5" gives 0.
bool parseOpacity(std::string_view v, float* out) {
  v = Trim(v);
  double d;
  if (!v.empty() && v.back() == '%') {
    if (!ParseNumber(v.substr(0, v.size() - 1), &d)) return false;
    d /= 100;
  } else if (!ParseNumber(v, &d)) {
    return false;
  }
  *out = static_cast<float>(std::clamp(d, 0.0, 1.0));
  return true;
}

// Builds into a local and writes *out only on success, so a failed parse leaves the old paint.
bool parsePaint(std::string_view v, PaintSpec* out) {
  v = Trim(v);
  PaintSpec p;
  if (v == "none") {
    p.kind = PaintSpec::kNone;
  } else if (v == "context-fill") {
    p.kind = PaintSpec::kContextFill;
  } else if (v == "context-stroke") {
    p.kind = PaintSpec::kContextStroke;
  } else if (v.starts_with("url(")) {
    // The first ')' ends the reference; any text after it is a fallback of none or a colour, and
    // an invalid fallback fails the whole value. A url() that is not a local #id still yields kUrl
    // with an empty url.
    size_t close = v.find(')');
    if (close == std::string_view::npos) return false;
    p.kind = PaintSpec::kUrl;
    p.url = UrlReference(v.substr(0, close + 1));
    std::string_view rest = Trim(v.substr(close + 1));
    if (!rest.empty()) {
      p.has_fallback = true;
      if (rest == "none")
        p.fallback_none = true;
      else if (!ParseColor(rest, &p.fallback, &p.fallback_current))
        return false;
    }
  } else {
    p.kind = PaintSpec::kColor;
    if (!ParseColor(v, &p.color, &p.current)) return false;
  }
  *out = std::move(p);
  return true;
}

bool parseFontSize(std::string_view v, double parent, double* out) {
  std::string k = lower(Trim(v));
  static constexpr std::pair<std::string_view, double> kKeywords[] = {
      {"xx-small", 9}, {"x-small", 10}, {"small", 13},    {"medium", 16},
      {"large", 18},   {"x-large", 24}, {"xx-large", 32}, {"xxx-large", 48}};
  for (auto [name, size] : kKeywords)
    if (k == name) return *out = size, true;
  // smaller and larger scale the parent's size by 1.2: a parent of 18 gives 15 and 21.6.
  if (k == "smaller") return *out = parent / 1.2, true;
  if (k == "larger") return *out = parent * 1.2, true;
  size_t pos = 0;
  double num;
  // Relative units use the parent's size, with ex taken as half an em: a parent of 20 gives 30 for
  // "1.5em" and "150%", and 20 for "2ex". Other values go through ParseLength, and negatives fail.
  if (!ScanNumber(k, &pos, &num)) return false;
  std::string_view unit = std::string_view(k).substr(pos);
  if (unit == "em") return *out = num * parent, num >= 0;
  if (unit == "%") return *out = num * parent / 100, num >= 0;
  if (unit == "ex") return *out = num * parent / 2, num >= 0;
  Length l;
  if (!ParseLength(k, &l) || l.value < 0) return false;
  *out = l.value;
  return true;
}

bool parseWeight(std::string_view v, int parent, int* out) {
  std::string k = lower(Trim(v));
  if (k == "normal") return *out = 400, true;
  if (k == "bold") return *out = 700, true;
  // bolder and lighter step from the parent's weight: bolder on 400 gives 700, lighter on 700
  // gives 400.
  if (k == "bolder") return *out = parent < 400 ? 400 : parent < 600 ? 700 : 900, true;
  if (k == "lighter") return *out = parent < 600 ? 100 : parent < 800 ? 400 : 700, true;
  double n;
  // Plain numbers must lie in [1, 1000] and are truncated toward zero to an int.
  if (!ParseNumber(k, &n) || n < 1 || n > 1000) return false;
  *out = static_cast<int>(n);
  return true;
}

// The "font" shorthand: [style] [variant] [weight] size[/line-height] family.
bool parseFont(std::string_view v, const Style& parent, Style* s) {
  // Works on a copy that is stored only once a size and a non-empty family are found; style and
  // weight start at normal, so parts left out of the shorthand reset.
  v = Trim(v);
  Style t = *s;
  t.italic = false, t.font_weight = 400;
  size_t i = 0;
  while (i < v.size()) {
    while (i < v.size() && v[i] == ' ') ++i;
    size_t b = i;
    while (i < v.size() && v[i] != ' ') ++i;
    // Lowercased for keyword matching; the family is later taken from the original v, so its case
    // is kept.
    std::string word = lower(v.substr(b, i - b));
    bool digits = !word.empty() && std::all_of(word.begin(), word.end(),
                                               [](char c) { return c >= '0' && c <= '9'; });
    int w;
    // normal and small-caps are accepted and have no effect.
    if (word == "italic" || word == "oblique") {
      t.italic = true;
    } else if (word == "normal" || word == "small-caps") {
    } else if ((digits || word == "bold" || word == "bolder" || word == "lighter") &&
               parseWeight(word, parent.font_weight, &w)) {
      t.font_weight = w;
    } else {
      // The first word that is not a style or weight keyword is the size, with any /line-height
      // dropped, and the rest of the value is the family. "italic bold 12px/1.5 Serif" gives
      // italic, 700, 12 and "Serif". A digit-only word that parseWeight rejects, such as "0", is
      // tried as a size.
      std::string_view sz = std::string_view(word);
      sz = sz.substr(0, sz.find('/'));
      if (!parseFontSize(sz, parent.font_size, &t.font_size)) return false;
      std::string_view family = Trim(v.substr(i));
      if (family.empty()) return false;
      t.font_family = std::string(family);
      *s = std::move(t);
      return true;
    }
  }
  // Every word was a style or weight keyword, so no size was found.
  return false;
}

// "none" and any value without a url(#id) give an empty reference.
std::string markerRef(std::string_view v) {
  v = Trim(v);
  if (v == "none") return "";
  return UrlReference(v);
}

// Applies one declaration; false when the value is invalid.
bool apply(Style& s, const Style& parent, Prop id, std::string_view v) {
  // k is a trimmed, lowercased copy for keyword matching; parsers that need the original text,
  // such as url ids and family names, get v.
  std::string k = lower(Trim(v));
  switch (id) {
    case kFill:
      return parsePaint(v, &s.fill);
    case kStroke:
      return parsePaint(v, &s.stroke);
    case kFillOpacity:
      return parseOpacity(v, &s.fill_opacity);
    case kStrokeOpacity:
      return parseOpacity(v, &s.stroke_opacity);
    case kOpacity:
      return parseOpacity(v, &s.opacity);
    case kStopOpacity:
      return parseOpacity(v, &s.stop_opacity);
    case kFillRule:
    case kClipRule: {
      // fill-rule and clip-rule share one parser; the ternary picks which field is written.
      if (k != "evenodd" && k != "nonzero") return false;
      (id == kFillRule ? s.fill_even_odd : s.clip_even_odd) = k == "evenodd";
      return true;
    }
    case kStrokeWidth: {
      Length l;
      if (!ParseLength(v, &l) || l.value < 0) return false;
      s.stroke_width = l;
      return true;
    }
    case kLinecap:
      if (k == "butt")
        s.cap = Cap::kButt;
      else if (k == "round")
        s.cap = Cap::kRound;
      else if (k == "square")
        s.cap = Cap::kSquare;
      else
        return false;
      return true;
    case kLinejoin:
      // miter-clip and arcs are drawn as plain miters.
      if (k == "miter" || k == "miter-clip" || k == "arcs")
        s.join = Join::kMiter;
      else if (k == "round")
        s.join = Join::kRound;
      else if (k == "bevel")
        s.join = Join::kBevel;
      else
        return false;
      return true;
    case kMiterlimit: {
      double m;
      if (!ParseNumber(v, &m) || m < 1) return false;
      s.miter = m;
      return true;
    }
    case kDasharray: {
      // Dash lengths are stored as parsed, without normalisation; only negative entries are
      // rejected here.
      if (k == "none") return s.dashes.clear(), true;
      std::vector<Length> list;
      if (!ParseLengthList(v, &list)) return false;
      for (const Length& l : list)
        if (l.value < 0) return false;
      s.dashes = std::move(list);
      return true;
    }
    case kDashoffset:
      return ParseLength(v, &s.dash_offset);
    case kColor: {
      Rgba c;
      bool cur;
      if (!ParseColor(v, &c, &cur)) return false;
      // currentColor inside color itself takes the parent's colour and its current flag.
      if (cur)
        s.color = parent.color, s.color_current = parent.color_current;
      else
        s.color = c, s.color_current = false;
      return true;
    }
    case kDisplay:
      // Any value other than none keeps the element displayed.
      s.display = k != "none";
      return true;
    case kVisibility:
      // hidden and collapse both hide the element.
      if (k != "visible" && k != "hidden" && k != "collapse") return false;
      s.visible = k == "visible";
      return true;
    case kPaintOrder: {
      // Listed parts come first in the given order, then missing ones in default order: "markers"
      // gives {2, 0, 1}. Unknown words, repeats or an empty list fail.
      if (k == "normal") {
        s.paint_order[0] = 0, s.paint_order[1] = 1, s.paint_order[2] = 2;
        return true;
      }
      uint8_t order[3];
      int n = 0;
      bool seen[3] = {};
      size_t i = 0;
      while (i < k.size()) {
        while (i < k.size() && k[i] == ' ') ++i;
        size_t b = i;
        while (i < k.size() && k[i] != ' ') ++i;
        std::string_view w = std::string_view(k).substr(b, i - b);
        if (w.empty()) continue;
        int p = w == "fill" ? 0 : w == "stroke" ? 1 : w == "markers" ? 2 : -1;
        if (p < 0 || seen[p] || n == 3) return false;
        seen[p] = true;
        order[n++] = static_cast<uint8_t>(p);
      }
      if (n == 0) return false;
      for (int p = 0; p < 3; ++p)
        if (!seen[p]) order[n++] = static_cast<uint8_t>(p);
      std::copy_n(order, 3, s.paint_order);
      return true;
    }
    case kClipPath:
      s.clip_path = k == "none" ? "" : UrlReference(v);
      return true;
    case kMask:
      s.mask = k == "none" ? "" : UrlReference(v);
      return true;
    case kMaskType:
      if (k != "luminance" && k != "alpha") return false;
      s.mask_alpha = k == "alpha";
      return true;
    case kStopColor: {
      Rgba c;
      bool cur;
      if (!ParseColor(v, &c, &cur)) return false;
      // currentColor here uses this element's color, which is already final because ComputeStyle
      // applies color in an earlier pass.
      if (cur)
        s.stop_color = s.color, s.stop_current = s.color_current;
      else
        s.stop_color = c, s.stop_current = false;
      return true;
    }
    case kFont:
      return parseFont(v, parent, &s);
    case kFontFamily: {
      std::string_view f = Trim(v);
      if (f.empty()) return false;
      s.font_family = std::string(f);
      return true;
    }
    case kFontSize:
      return parseFontSize(v, parent.font_size, &s.font_size);
    case kFontWeight:
      return parseWeight(v, parent.font_weight, &s.font_weight);
    case kFontStyle:
      if (k != "normal" && k != "italic" && k != "oblique") return false;
      s.italic = k != "normal";
      return true;
    case kLetterSpacing: {
      if (k == "normal") return s.letter_spacing = 0, true;
      size_t pos = 0;
      double n;
      // em is multiplied by the font size computed so far on this element, which is the parent's
      // unless font or font-size came earlier in decls. Percentages are rejected.
      if (ScanNumber(k, &pos, &n) && k.substr(pos) == "em")
        return s.letter_spacing = n * s.font_size, true;
      Length l;
      if (!ParseLength(v, &l) || l.percent) return false;
      s.letter_spacing = l.value;
      return true;
    }
    case kTextAnchor:
      if (k == "start")
        s.text_anchor = 0;
      else if (k == "middle")
        s.text_anchor = 1;
      else if (k == "end")
        s.text_anchor = 2;
      else
        return false;
      return true;
    case kDominantBaseline:
    case kAlignmentBaseline: {
      static constexpr std::string_view kBaselines[] = {
          "auto",         "middle",           "central",
          "hanging",      "text-before-edge", "text-after-edge",
          "mathematical", "ideographic",      "alphabetic",
          "text-top",     "text-bottom",      "baseline"};
      // The stored value is the index into kBaselines; 255 means no match.
      uint8_t b = 255;
      for (uint8_t i = 0; i < std::size(kBaselines); ++i)
        if (k == kBaselines[i]) b = i;
      if (b == 255) return false;
      (id == kDominantBaseline ? s.dominant_baseline : s.alignment_baseline) = b;
      return true;
    }
    case kWhiteSpace:
      // Any other value, valid or not, collapses white space, and this case always succeeds.
      s.preserve_space = k == "pre" || k == "pre-wrap" || k == "break-spaces" || k == "pre-line";
      return true;
    case kMarker:
      s.marker_start = s.marker_mid = s.marker_end = markerRef(v);
      return true;
    case kMarkerStart:
      s.marker_start = markerRef(v);
      return true;
    case kMarkerMid:
      s.marker_mid = markerRef(v);
      return true;
    case kMarkerEnd:
      s.marker_end = markerRef(v);
      return true;
    case kOverflow:
      // visible and auto show overflow; any other value clips it.
      s.overflow_visible = k == "visible" || k == "auto";
      return true;
    case kPropCount:
      break;
  }
  return false;
}

// Caps on the expanded text size and on nesting; the depth cap ends self-referencing custom
// properties.
constexpr size_t kMaxVarOutput = 65536;
constexpr int kMaxVarDepth = 16;

// Replaces var(--name, fallback) references; false when one cannot be resolved.
bool substitute(std::string_view v, const std::map<std::string, std::string, std::less<>>* custom,
                int depth, std::string* out) {
  // Nesting deeper than 16 fails, which ends cycles such as --a: var(--a).
  if (depth > kMaxVarDepth) return false;
  size_t i = 0;
  while (i < v.size()) {
    size_t at = v.find("var(", i);
    if (at == std::string_view::npos) {
      out->append(v.substr(i));
      break;
    }
    out->append(v.substr(i, at - i));
    // Find the matching parenthesis.
    int depth_p = 0;
    // Starts at the '(' of "var(", so the count reaches 1 first and the loop stops at its partner;
    // an unbalanced reference fails.
    size_t j = at + 3;
    for (; j < v.size(); ++j) {
      if (v[j] == '(')
        ++depth_p;
      else if (v[j] == ')' && --depth_p == 0)
        break;
    }
    if (j >= v.size()) return false;
    std::string_view inner = v.substr(at + 4, j - at - 4);
    // The name is before the first comma; the fallback is everything after it, including any
    // further commas.
    size_t comma = inner.find(',');
    std::string_view name = Trim(inner.substr(0, comma));
    std::string_view value;
    bool found = false;
    if (custom) {
      auto it = custom->find(name);
      if (it != custom->end()) value = it->second, found = true;
    }
    // A name with no definition and no fallback fails the whole value.
    if (!found) {
      if (comma == std::string_view::npos) return false;
      value = Trim(inner.substr(comma + 1));
    }
    // Found values are expanded again, so references between custom properties resolve: with --a:
    // var(--b) and --b: 4px, var(--a) gives "4px". Size is checked after each reference.
    if (!substitute(value, custom, depth + 1, out)) return false;
    if (out->size() > kMaxVarOutput) return false;
    i = j + 1;
  }
  return true;
}

}  // namespace

// Unsupported names count too, so they are handled as attributes and then ignored.
bool IsPresentationAttribute(std::string_view name) {
  return findProp(name) != nullptr || IsUnsupportedProperty(name);
}

bool IsUnsupportedProperty(std::string_view name) {
  return std::find(kUnsupported.begin(), kUnsupported.end(), name) != kUnsupported.end();
}

// Accepts only url(#id), with optional matching quotes around the id, and returns the id without
// '#': "url('#grad')" gives "grad"; anything else gives an empty string.
std::string UrlReference(std::string_view value) {
  value = Trim(value);
  if (!value.starts_with("url(")) return "";
  size_t close = value.find(')');
  if (close == std::string_view::npos) return "";
  std::string_view inner = Trim(value.substr(4, close - 4));
  if (inner.size() >= 2 && (inner.front() == '"' || inner.front() == '\'') &&
      inner.back() == inner.front())
    inner = Trim(inner.substr(1, inner.size() - 2));
  if (!inner.starts_with("#")) return "";
  return std::string(inner.substr(1));
}

Style ComputeStyle(const Style& parent, const std::vector<Specified>& decls) {
  // Starting from a copy of the parent gives inheritance; the loop then returns non-inherited
  // properties to initial values.
  Style s = parent;
  for (const PropInfo& p : kProps)
    if (!p.inherited) copyProp(s, initialStyle(), p.id);
  // Custom properties first: values of ordinary properties may refer to them.
  std::map<std::string, std::string, std::less<>>* own = nullptr;
  std::shared_ptr<std::map<std::string, std::string, std::less<>>> fresh;
  // Copy on write: an element with no custom declarations shares the parent's map. The first "--"
  // declaration copies it, and a later declaration of the same name overrides an earlier one.
  for (const Specified& d : decls) {
    if (!d.name.starts_with("--")) continue;
    if (!fresh) {
      fresh =
          parent.custom
              ? std::make_shared<std::map<std::string, std::string, std::less<>>>(*parent.custom)
              : std::make_shared<std::map<std::string, std::string, std::less<>>>();
      own = fresh.get();
    }
    (*own)[d.name] = d.value;
  }
  if (fresh) s.custom = fresh;
  // `color` first: currentColor in other properties of the same element uses it.
  for (int pass = 0; pass < 2; ++pass) {
    // Pass 0 handles only color and pass 1 everything else.
    for (const Specified& d : decls) {
      const PropInfo* info = findProp(d.name);
      if (!info || (pass == 0) != (info->id == kColor)) continue;
      std::string value;
      std::string_view v = d.value;
      // A value whose var() cannot be resolved makes the property behave as unset.
      if (v.find("var(") != std::string_view::npos) {
        if (!substitute(v, s.custom.get(), 0, &value)) {
          copyProp(s, info->inherited ? parent : initialStyle(), info->id);
          continue;
        }
        v = value;
      }
      std::string k = lower(Trim(v));
      // Keywords are checked after substitution, so a var() may expand to inherit; a value apply
      // rejects leaves the property at its initial value.
      if (k == "inherit")
        copyProp(s, parent, info->id);
      else if (k == "initial")
        copyProp(s, initialStyle(), info->id);
      else if (k == "unset")
        copyProp(s, info->inherited ? parent : initialStyle(), info->id);
      else if (!apply(s, parent, info->id, v))
        copyProp(s, initialStyle(), info->id);
    }
  }
  return s;
}

}  // namespace weft::svg
