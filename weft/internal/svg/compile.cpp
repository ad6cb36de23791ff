/*
 * Compiles a parsed XML tree into the render tree of an SVG document. Compiler indexes elements by
 * id; Run sizes the root viewport and walks the tree through element, which computes each
 * element's style from its parent's and its cascaded declarations and hands it to shape, text, use
 * or viewportGroup. Gradients, clip paths, masks and markers are built only when a style refers to
 * them, cached by id, and guarded against reference cycles by enter and leave. vp_ holds the
 * viewport that percentages resolve against and is swapped and restored around nested viewports,
 * in_clip_ switches shapes to clip geometry, and count_ caps the number of elements compiled.
 */
#include "weft/internal/svg/compile.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "weft/internal/svg/path_data.h"
#include "weft/internal/svg/style.h"

namespace weft::svg {
namespace {

// Deeper nesting is not compiled: the compiler and renderer recurse per level
// and a hostile document must not exhaust the stack.
constexpr int kMaxDepth = 256;
// At most this many href hops are followed from a gradient, so a chain holds up to 33 elements.
constexpr int kMaxHrefChain = 32;

// These elements are recorded as unsupported and produce nothing.
bool isUnsupportedElement(std::string_view n) {
  static constexpr std::string_view kNames[] = {
      "image",   "foreignObject", "textPath",         "video",        "canvas", "iframe",
      "animate", "animateMotion", "animateTransform", "animateColor", "set"};
  return std::find(std::begin(kNames), std::end(kNames), n) != std::end(kNames);
}

bool isShapeElement(std::string_view n) {
  return n == "path" || n == "rect" || n == "circle" || n == "ellipse" || n == "line" ||
         n == "polyline" || n == "polygon";
}

// href wins over xlink:href; only a local "#id" reference yields an id, and anything else gives an
// empty view.
std::string_view hrefOf(const XmlNode& n) {
  const std::string* h = n.Attr("href");
  if (!h) h = n.Attr("xlink:href");
  if (!h) return {};
  std::string_view v = Trim(*h);
  if (!v.starts_with("#")) return {};
  return v.substr(1);
}

class Compiler {
 public:
  // Node 0 is the document itself and is skipped; with duplicate ids emplace keeps the first
  // element. The style caches get one slot per node so cascade can index them by node number.
  Compiler(const XmlDoc& xml, const CompileOptions& opt, Doc* doc, std::set<std::string>* unsup)
      : xml_(xml), opt_(opt), doc_(doc), unsupported_(unsup) {
    for (size_t i = 1; i < xml.nodes.size(); ++i) {
      if (const std::string* id = xml.nodes[i].Attr("id")) ids_.emplace(*id, static_cast<int>(i));
    }
    cascaded_.resize(xml.nodes.size());
    cascaded_done_.resize(xml.nodes.size());
  }

  base::Error Run();

 private:
  // The size that percentages resolve against; 100 × 100 until Run sets it.
  struct Viewport {
    double w = 100, h = 100;
    // Lengths that are neither horizontal nor vertical resolve against this: a 300 × 400 viewport
    // gives √((90000 + 160000) / 2) ≈ 353.6.
    double Diag() const { return std::sqrt((w * w + h * h) / 2); }
  };

  const std::vector<Specified>& cascade(int id);
  Style treeStyle(int id);
  int lookup(std::string_view id) const {
    auto it = ids_.find(std::string(id));
    return it == ids_.end() ? -1 : it->second;
  }
  // Returns def when the attribute is missing or fails to parse; ref is passed to Length::Resolve.
  double length(const XmlNode& n, const char* attr, double ref, double def) const {
    const std::string* v = n.Attr(attr);
    Length l;
    if (!v || !ParseLength(*v, &l)) return def;
    return l.Resolve(ref);
  }
  // Once the count passes kMaxElements the flag stays set, so every later call fails and
  // compilation unwinds.
  bool count() {
    if (++count_ > kMaxElements) too_many_ = true;
    return !too_many_;
  }

  std::shared_ptr<Node> element(int id, const Style& parent, int depth);
  void children(int id, const Style& style, int depth, Node* into);
  std::shared_ptr<Node> shape(const XmlNode& n, const Style& s, int depth);
  std::shared_ptr<Node> text(int id, const Style& s);
  std::shared_ptr<Node> use(int id, const XmlNode& n, const Style& s, int depth);
  std::shared_ptr<Node> viewportGroup(int id, const Style& s, double x, double y, double w,
                                      double h, int depth);
  void common(Node* node, const XmlNode& n, const Style& s);
  Paint paint(const PaintSpec& paint_spec, const Style& s);
  std::shared_ptr<const Gradient> gradient(std::string_view id);
  std::shared_ptr<const ClipPath> clipPath(std::string_view id);
  std::shared_ptr<const MaskDef> mask(std::string_view id);
  std::shared_ptr<const Marker> marker(std::string_view id);
  // False when id is already being compiled, which means a reference cycle; each true return must
  // be matched by one leave.
  bool enter(std::string_view id) {
    if (std::find(active_.begin(), active_.end(), id) != active_.end()) return false;
    active_.emplace_back(id);
    return true;
  }
  void leave() { active_.pop_back(); }

  const XmlDoc& xml_;
  CompileOptions opt_;
  Doc* doc_;
  std::set<std::string>* unsupported_;
  std::unordered_map<std::string, int> ids_;
  // Cascaded declarations per node number, filled once and marked in cascaded_done_.
  std::vector<std::vector<Specified>> cascaded_;
  std::vector<uint8_t> cascaded_done_;
  // Computed styles of elements reached through treeStyle, keyed by node number.
  std::unordered_map<int, Style> tree_styles_;
  size_t count_ = 0;
  bool too_many_ = false;
  bool in_clip_ = false;
  Viewport vp_;
  std::vector<std::string> active_;  // references being compiled (cycle guard)
  // Targets of the use elements currently being instantiated, innermost last.
  std::vector<int> use_stack_;
  std::map<std::string, std::shared_ptr<const Gradient>, std::less<>> gradients_;
  std::map<std::string, std::shared_ptr<const ClipPath>, std::less<>> clips_;
  std::map<std::string, std::shared_ptr<const MaskDef>, std::less<>> masks_;
  std::map<std::string, std::shared_ptr<const Marker>, std::less<>> markers_;
};

const std::vector<Specified>& Compiler::cascade(int id) {
  if (cascaded_done_[id]) return cascaded_[id];
  cascaded_done_[id] = 1;
  const XmlNode& n = xml_.nodes[id];
  struct Entry {
    int priority, specificity, order;
    const Declaration* decl;
    std::string name, value;
  };
  std::vector<Entry> entries;
  int order = 0;
  // Priorities, lowest first: presentation attributes 0, style sheet 1, style attribute 2,
  // important sheet 3, important style attribute 4; order records document order to break ties.
  for (const auto& [k, v] : n.attrs) {
    if (IsPresentationAttribute(k)) entries.push_back({0, 0, order++, nullptr, k, v});
  }
  if (opt_.sheet) {
    for (const Rule& r : opt_.sheet->rules) {
      // A rule applies only to the colour scheme being compiled: dark mode needs r.dark, light
      // mode r.light.
      if (opt_.dark ? !r.dark : !r.light) continue;
      // Of a rule's selectors, the most specific one that matches sets the specificity for all of
      // its declarations.
      int best = -1;
      for (const Selector& sel : r.selectors)
        if (sel.specificity > best && Matches(sel, xml_, id)) best = sel.specificity;
      if (best < 0) continue;
      for (const Declaration& d : r.decls)
        entries.push_back({d.important ? 3 : 1, best, order++, &d, d.name, d.value});
    }
  }
  if (const std::string* st = n.Attr("style")) {
    for (Declaration& d : ParseDeclarations(*st))
      entries.push_back({d.important ? 4 : 2, 0, order++, nullptr, d.name, d.value});
  }
  // A stable ascending sort, so the declaration that should win comes last; e.g. a fill attribute
  // always precedes a fill in the style attribute.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.priority != b.priority) return a.priority < b.priority;
    if (a.specificity != b.specificity) return a.specificity < b.specificity;
    return a.order < b.order;
  });
  std::vector<Specified>& out = cascaded_[id];
  for (Entry& e : entries) {
    // Unsupported properties never reach the style; they are reported unless their value is one of
    // the listed keywords.
    if (IsUnsupportedProperty(e.name)) {
      std::string_view v = Trim(e.value);
      if (v != "none" && v != "normal" && v != "initial" && v != "unset" && v != "inherit")
        unsupported_->insert(e.name);
      continue;
    }
    out.push_back({std::move(e.name), std::move(e.value)});
  }
  return out;
}

Style Compiler::treeStyle(int id) {
  // Walk up to the nearest known ancestor, then compute downward (no recursion:
  // nesting may be deep).
  std::vector<int> chain;
  int p = id;
  Style base;
  // The walk stops at the document node or at the first ancestor whose style is already cached;
  // chain then holds the uncached elements, nearest first.
  while (p > 0) {
    auto it = tree_styles_.find(p);
    if (it != tree_styles_.end()) {
      base = it->second;
      break;
    }
    chain.push_back(p);
    p = xml_.nodes[p].parent;
  }
  // Computes from the topmost uncached element down, caching each one, so later lookups in the
  // same subtree stop early. Elements reached by reference (stops, clip paths, masks, markers) get
  // their style from their own ancestors this way, not from the element that refers to them.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    base = ComputeStyle(base, cascade(*it));
    tree_styles_.emplace(*it, base);
  }
  return base;
}

void Compiler::common(Node* node, const XmlNode& n, const Style& s) {
  if (const std::string* t = n.Attr("transform")) {
    Matrix m;
    // An unparsable transform leaves the node's transform unchanged.
    if (ParseTransform(*t, &m)) node->transform = m;
  }
  node->opacity = s.opacity;
  if (!s.clip_path.empty()) {
    node->clip = clipPath(s.clip_path);
    // A reference to a missing clip path hides nothing; a broken one (e.g. a
    // cycle) leaves the element unclipped as well.
  }
  if (!s.mask.empty()) node->mask = mask(s.mask);
}

Paint Compiler::paint(const PaintSpec& paint_spec, const Style& s) {
  Paint p;
  // currentColor stays unresolved when the style's colour is itself current, and doc_->current
  // records that the document depends on it; otherwise it resolves to the style's colour.
  auto solid = [&](const Rgba& c, bool current) {
    p.kind = PaintKind::kColor;
    if (current && s.color_current) {
      p.current = true;
      doc_->current = true;
    } else {
      p.color = current ? s.color : c;
    }
  };
  switch (paint_spec.kind) {
    case PaintSpec::kNone:
      break;
    case PaintSpec::kColor:
      solid(paint_spec.color, paint_spec.current);
      break;
    case PaintSpec::kContextFill:
      p.kind = PaintKind::kContextFill;
      break;
    case PaintSpec::kContextStroke:
      p.kind = PaintKind::kContextStroke;
      break;
    case PaintSpec::kUrl: {
      std::shared_ptr<const Gradient> g = gradient(paint_spec.url);
      // A gradient with one stop paints that stop's colour with the stop opacity folded into
      // alpha; a gradient without stops leaves p as constructed.
      if (g && !g->stops.empty()) {
        if (g->stops.size() == 1) {
          const GradientStop& st = g->stops[0];
          p.kind = PaintKind::kColor;
          p.color = st.color;
          p.color.a *= st.opacity;
          p.current = st.current;
          if (st.current) {
            // The stop's opacity still applies to the current colour.
            p.kind = PaintKind::kGradient;
            p.current = false;
            p.gradient = g;
          }
        } else {
          p.kind = PaintKind::kGradient;
          p.gradient = g;
        }
      } else if (!g && paint_spec.has_fallback && !paint_spec.fallback_none) {
        solid(paint_spec.fallback, paint_spec.fallback_current);
      }
      break;
    }
  }
  return p;
}

std::shared_ptr<const Gradient> Compiler::gradient(std::string_view id) {
  // Results are cached by id, and the function never recurses into itself, so it needs no
  // enter/leave guard.
  if (auto it = gradients_.find(id); it != gradients_.end()) return it->second;
  int el = lookup(id);
  if (el < 0) return nullptr;
  const XmlNode& n = xml_.nodes[el];
  if (n.name != "linearGradient" && n.name != "radialGradient") return nullptr;
  // The href chain: attributes and stops come from the first element that has them.
  std::vector<int> chain{el};
  for (int k = 0; k < kMaxHrefChain; ++k) {
    int next = lookup(hrefOf(xml_.nodes[chain.back()]));
    // The chain ends at a missing target, a repeat (a cycle) or an element of another kind.
    if (next < 0 || std::find(chain.begin(), chain.end(), next) != chain.end()) break;
    const std::string& nn = xml_.nodes[next].name;
    if (nn != "linearGradient" && nn != "radialGradient") break;
    chain.push_back(next);
  }
  auto attr = [&](const char* name) -> const std::string* {
    for (int c : chain)
      if (const std::string* v = xml_.nodes[c].Attr(name)) return v;
    return nullptr;
  };
  auto g = std::make_shared<Gradient>();
  // The kind comes from the referenced element itself, even when attributes come from further down
  // the chain.
  g->radial = n.name == "radialGradient";
  if (const std::string* u = attr("gradientUnits"))
    g->units = Trim(*u) == "userSpaceOnUse" ? Units::kUserSpace : Units::kObjectBoundingBox;
  if (const std::string* t = attr("gradientTransform")) ParseTransform(*t, &g->transform);
  if (const std::string* sp = attr("spreadMethod")) {
    std::string_view v = Trim(*sp);
    g->spread = v == "reflect" ? Spread::kReflect : v == "repeat" ? Spread::kRepeat : Spread::kPad;
  }
  bool bbox = g->units == Units::kObjectBoundingBox;
  // In bounding-box units a value is a fraction (50% or 0.5); in user space it resolves against
  // ref and a default fraction is scaled by ref, so a missing x2 on a 200-wide viewport gives 200.
  auto coord = [&](const char* name, double def_bbox_fraction, double ref) {
    const std::string* v = attr(name);
    Length l;
    if (!v || !ParseLength(*v, &l)) return bbox ? def_bbox_fraction : def_bbox_fraction * ref;
    if (bbox) return l.percent ? l.value / 100 : l.value;
    return l.Resolve(ref);
  };
  if (g->radial) {
    g->cx = coord("cx", .5, vp_.w);
    g->cy = coord("cy", .5, vp_.h);
    g->r = coord("r", .5, vp_.Diag());
    // A missing focus falls back to the resolved centre.
    g->fx = attr("fx") ? coord("fx", .5, vp_.w) : g->cx;
    g->fy = attr("fy") ? coord("fy", .5, vp_.h) : g->cy;
    g->fr = coord("fr", 0, vp_.Diag());
    // A negative radius or focal radius zeroes r.
    if (g->r < 0 || g->fr < 0) g->r = 0;
  } else {
    g->x1 = coord("x1", 0, vp_.w);
    g->y1 = coord("y1", 0, vp_.h);
    g->x2 = coord("x2", 1, vp_.w);
    g->y2 = coord("y2", 0, vp_.h);
  }
  // Stops come from the first element in the chain that has any stop child; stops on later
  // elements are ignored.
  for (int c : chain) {
    bool any = false;
    for (int child : xml_.nodes[c].children) {
      const XmlNode& sn = xml_.nodes[child];
      if (sn.name != "stop") continue;
      any = true;
      Style st = treeStyle(child);
      GradientStop stop;
      if (const std::string* o = sn.Attr("offset")) {
        Length l;
        if (ParseLength(*o, &l)) stop.offset = l.percent ? l.value / 100 : l.value;
      }
      // Offsets are clamped to 0..1 and never decrease: offsets 0.5 then 0.3 give 0.5 and 0.5.
      stop.offset = std::clamp(stop.offset, 0.0, 1.0);
      if (!g->stops.empty()) stop.offset = std::max(stop.offset, g->stops.back().offset);
      stop.color = st.stop_color;
      stop.current = st.stop_current;
      if (stop.current) doc_->current = true;
      stop.opacity = st.stop_opacity;
      g->stops.push_back(stop);
    }
    if (any) break;
  }
  gradients_.emplace(std::string(id), g);
  return g;
}

std::shared_ptr<const ClipPath> Compiler::clipPath(std::string_view id) {
  if (auto it = clips_.find(id); it != clips_.end()) return it->second;
  int el = lookup(id);
  // A cycle makes the inner reference return nullptr without caching, so the outer clip is built
  // without it.
  if (el < 0 || xml_.nodes[el].name != "clipPath" || !enter(id)) return nullptr;
  const XmlNode& n = xml_.nodes[el];
  auto clip = std::make_shared<ClipPath>();
  if (const std::string* u = n.Attr("clipPathUnits"))
    clip->units = Trim(*u) == "objectBoundingBox" ? Units::kObjectBoundingBox : Units::kUserSpace;
  if (const std::string* t = n.Attr("transform")) ParseTransform(*t, &clip->transform);
  Style style = treeStyle(el);
  if (!style.clip_path.empty()) clip->clip = clipPath(style.clip_path);
  bool was = in_clip_;
  // in_clip_ makes shape build opaque clip geometry; it is restored afterwards because clip paths
  // are reached while compiling other content.
  in_clip_ = true;
  for (int child : n.children) {
    const XmlNode& cn = xml_.nodes[child];
    if (cn.IsText()) continue;
    if (cn.name == "text") {
      unsupported_->insert("<text> in <clipPath>");
      continue;
    }
    // Only shapes and use elements contribute; groups and other elements inside a clip path are
    // ignored.
    if (!isShapeElement(cn.name) && cn.name != "use") continue;
    // Children are compiled at depth 1 from the clip's own style, not from the depth or style of
    // the element that refers to it.
    if (auto node = element(child, style, 1)) clip->children.push_back(std::move(node));
  }
  in_clip_ = was;
  leave();
  clips_.emplace(std::string(id), clip);
  return clip;
}

std::shared_ptr<const MaskDef> Compiler::mask(std::string_view id) {
  if (auto it = masks_.find(id); it != masks_.end()) return it->second;
  int el = lookup(id);
  if (el < 0 || xml_.nodes[el].name != "mask" || !enter(id)) return nullptr;
  const XmlNode& n = xml_.nodes[el];
  auto m = std::make_shared<MaskDef>();
  if (const std::string* u = n.Attr("maskUnits"))
    m->units = Trim(*u) == "userSpaceOnUse" ? Units::kUserSpace : Units::kObjectBoundingBox;
  if (const std::string* u = n.Attr("maskContentUnits"))
    m->content_units =
        Trim(*u) == "objectBoundingBox" ? Units::kObjectBoundingBox : Units::kUserSpace;
  bool bbox = m->units == Units::kObjectBoundingBox;
  auto coord = [&](const char* name, double def_fraction, double ref) {
    const std::string* v = n.Attr(name);
    Length l;
    if (!v || !ParseLength(*v, &l)) return bbox ? def_fraction : def_fraction * ref;
    if (bbox) return l.percent ? l.value / 100 : l.value;
    return l.Resolve(ref);
  };
  // The default region is −10%, −10%, 120%, 120%: fractions in bounding-box units, or multiples of
  // the viewport in user space, e.g. x = −20 on a 200-wide viewport.
  m->x = coord("x", -0.1, vp_.w);
  m->y = coord("y", -0.1, vp_.h);
  m->w = coord("width", 1.2, vp_.w);
  m->h = coord("height", 1.2, vp_.h);
  Style style = treeStyle(el);
  m->alpha = style.mask_alpha;
  auto group = std::make_shared<Node>();
  bool was = in_clip_;
  // Mask content is painted content, so clip mode is switched off while it compiles, even when the
  // mask is reached from inside a clip path.
  in_clip_ = false;
  children(el, style, 1, group.get());
  in_clip_ = was;
  m->content = group;
  leave();
  masks_.emplace(std::string(id), m);
  return m;
}

std::shared_ptr<const Marker> Compiler::marker(std::string_view id) {
  if (auto it = markers_.find(id); it != markers_.end()) return it->second;
  int el = lookup(id);
  if (el < 0 || xml_.nodes[el].name != "marker" || !enter(id)) return nullptr;
  const XmlNode& n = xml_.nodes[el];
  auto mk = std::make_shared<Marker>();
  // Width and height default to 3, the reference point to 0.
  mk->width = length(n, "markerWidth", vp_.w, 3);
  mk->height = length(n, "markerHeight", vp_.h, 3);
  mk->ref_x = length(n, "refX", vp_.w, 0);
  mk->ref_y = length(n, "refY", vp_.h, 0);
  // Any value but userSpaceOnUse makes the marker scale with the stroke.
  if (const std::string* u = n.Attr("markerUnits")) mk->stroke_units = Trim(*u) != "userSpaceOnUse";
  if (const std::string* o = n.Attr("orient")) {
    std::string_view v = Trim(*o);
    if (v == "auto")
      mk->auto_orient = true;
    else if (v == "auto-start-reverse")
      mk->auto_orient = mk->auto_start_reverse = true;
    else {
      size_t pos = 0;
      double a;
      // A numeric angle is converted to degrees: 0.5turn gives 180 and 100grad gives 90; any other
      // unit, or none, is taken as degrees, and a non-finite result becomes 0.
      if (ScanNumber(v, &pos, &a)) {
        std::string_view unit = v.substr(pos);
        if (unit == "rad")
          a = a * 180 / 3.14159265358979323846;
        else if (unit == "grad")
          a = a * 0.9;
        else if (unit == "turn")
          a = a * 360;
        mk->angle = std::isfinite(a) ? a : 0;
      }
    }
  }
  ViewBox vb;
  AspectRatio par;
  if (const std::string* v = n.Attr("viewBox")) {
    std::vector<double> nums;
    // The viewBox is kept only with exactly four numbers; vb.Valid decides later whether it is
    // used.
    if (ParseNumberList(*v, &nums) && nums.size() == 4) vb = {nums[0], nums[1], nums[2], nums[3]};
  }
  if (const std::string* p = n.Attr("preserveAspectRatio")) ParseAspectRatio(*p, &par);
  Style style = treeStyle(el);
  mk->clip = !style.overflow_visible;
  mk->view = ViewTransform(vb, par, 0, 0, mk->width, mk->height);
  if (vb.Valid()) {
    Matrix inv;
    // The clip is the marker viewport, expressed in viewBox units.
    if (mk->view.Invert(&inv)) {
      BoxBuilder bb;
      bb.Add(inv.Apply({0, 0}));
      bb.Add(inv.Apply({mk->width, mk->height}));
      mk->clip_box = bb.Get();
    }
  } else {
    mk->clip_box = {0, 0, mk->width, mk->height};
  }
  auto group = std::make_shared<Node>();
  Viewport saved = vp_;
  // Marker content resolves percentages against the viewBox size, or against the current viewport
  // when there is none.
  if (vb.Valid()) vp_ = {vb.w, vb.h};
  children(el, style, 1, group.get());
  vp_ = saved;
  mk->content = group;
  leave();
  markers_.emplace(std::string(id), mk);
  return mk;
}

void Compiler::children(int id, const Style& style, int depth, Node* into) {
  for (int child : xml_.nodes[id].children) {
    // Stops as soon as the element limit is hit, leaving the remaining siblings uncompiled.
    if (too_many_) return;
    if (xml_.nodes[child].IsText()) continue;
    if (auto node = element(child, style, depth + 1)) into->children.push_back(std::move(node));
  }
}

std::shared_ptr<Node> Compiler::shape(const XmlNode& n, const Style& s, int depth) {
  (void)depth;
  Path path;
  const std::string& k = n.name;
  if (k == "path") {
    if (const std::string* d = n.Attr("d")) path = ParsePathData(*d);
  } else if (k == "rect") {
    double x = length(n, "x", vp_.w, 0), y = length(n, "y", vp_.h, 0);
    double w = length(n, "width", vp_.w, 0), h = length(n, "height", vp_.h, 0);
    const std::string* rxa = n.Attr("rx");
    const std::string* rya = n.Attr("ry");
    // rx and ry are −1 (automatic) when missing or negative; a missing one copies the other, and
    // both missing give square corners: rx="5" alone yields 5 and 5.
    double rx = length(n, "rx", vp_.w, -1), ry = length(n, "ry", vp_.h, -1);
    if (!rxa || rx < 0) rx = -1;
    if (!rya || ry < 0) ry = -1;
    if (rx < 0) rx = ry;
    if (ry < 0) ry = rx;
    // A rect with zero or negative width or height yields no path and therefore no node.
    if (w > 0 && h > 0) AppendRect(path, x, y, w, h, std::max(rx, 0.0), std::max(ry, 0.0));
  } else if (k == "circle" || k == "ellipse") {
    double cx = length(n, "cx", vp_.w, 0), cy = length(n, "cy", vp_.h, 0);
    double rx, ry;
    if (k == "circle") {
      // A circle's radius resolves against the viewport diagonal because it is neither horizontal
      // nor vertical.
      rx = ry = length(n, "r", vp_.Diag(), 0);
    } else {
      rx = length(n, "rx", vp_.w, -1), ry = length(n, "ry", vp_.h, -1);
      if (rx < 0) rx = ry;
      if (ry < 0) ry = rx;
    }
    if (rx > 0 && ry > 0) AppendEllipse(path, cx, cy, rx, ry);
  } else if (k == "line") {
    path.MoveTo({length(n, "x1", vp_.w, 0), length(n, "y1", vp_.h, 0)});
    path.LineTo({length(n, "x2", vp_.w, 0), length(n, "y2", vp_.h, 0)});
  } else if (k == "polyline" || k == "polygon") {
    std::vector<double> nums;
    if (const std::string* p = n.Attr("points")) {
      // Invalid trailing data keeps the pairs read before it.
      std::string_view v = Trim(*p);
      size_t pos = 0;
      while (pos < v.size()) {
        double d;
        if (!ScanNumber(v, &pos, &d) || !std::isfinite(d)) break;
        nums.push_back(d);
        SkipCommaSpace(v, &pos);
      }
    }
    // Points are taken in pairs; an odd trailing number is dropped, and fewer than two numbers
    // give an empty path.
    for (size_t i = 0; i + 1 < nums.size(); i += 2) {
      if (i == 0)
        path.MoveTo({nums[0], nums[1]});
      else
        path.LineTo({nums[i], nums[i + 1]});
    }
    if (k == "polygon" && !path.Empty()) path.Close();
  }
  // Shapes without geometry produce no node, so groups and clip paths simply skip them.
  if (path.Empty()) return nullptr;
  auto node = std::make_shared<Node>();
  node->kind = NodeKind::kShape;
  common(node.get(), n, s);
  auto sh = std::make_shared<Shape>();
  sh->path = std::move(path);
  // Clip children keep the transform and clip-path set by common, but paint, opacity and mask are
  // overridden, and hidden ones are dropped.
  if (in_clip_) {
    // Clip geometry: the fill area with the clip rule, painted opaque.
    sh->fill.kind = PaintKind::kColor;
    sh->fill.color = {0, 0, 0, 1};
    sh->even_odd = s.clip_even_odd;
    node->opacity = 1;
    node->mask = nullptr;
    if (!s.visible) return nullptr;
    node->shape = std::move(sh);
    return node;
  }
  // Hidden shapes keep their geometry but get no fill or stroke paint.
  if (s.visible) {
    sh->fill = paint(s.fill, s);
    sh->stroke = paint(s.stroke, s);
  }
  sh->fill_opacity = s.fill_opacity;
  sh->stroke_opacity = s.stroke_opacity;
  sh->even_odd = s.fill_even_odd;
  StrokeStyle& st = sh->stroke_style;
  // Stroke width, dashes and dash offset resolve percentages against the viewport diagonal.
  st.width = s.stroke_width.Resolve(vp_.Diag());
  st.cap = s.cap;
  st.join = s.join;
  st.miter = s.miter;
  std::vector<double> raw;
  for (const Length& l : s.dashes) raw.push_back(l.Resolve(vp_.Diag()));
  st.dashes = NormalizeDashes(raw);
  st.dash_offset = s.dash_offset.Resolve(vp_.Diag());
  sh->stroke_first = s.paint_order[0] == 1 || (s.paint_order[0] == 2 && s.paint_order[1] == 1);
  sh->markers_first = s.paint_order[0] == 2;
  // Markers attach only to path, line, polyline and polygon, only outside basic mode, and only for
  // visible shapes.
  if (!opt_.basic && s.visible && k != "rect" && k != "circle" && k != "ellipse") {
    if (!s.marker_start.empty()) sh->marker_start = marker(s.marker_start);
    if (!s.marker_mid.empty()) sh->marker_mid = marker(s.marker_mid);
    if (!s.marker_end.empty()) sh->marker_end = marker(s.marker_end);
  }
  node->shape = std::move(sh);
  return node;
}

namespace {

// The x, y, dx, dy and rotate lists of a text or tspan element, with the
// index of the first character of its content. Values apply per character
// (code point) of the text after white-space processing.
struct GlyphPositions {
  std::vector<double> x, y, dx, dy, rotate;
  size_t start = 0;
};

}  // namespace

std::shared_ptr<Node> Compiler::text(int id, const Style& s) {
  auto node = std::make_shared<Node>();
  node->kind = NodeKind::kText;
  common(node.get(), xml_.nodes[id], s);
  auto lengths = [&](const XmlNode& n, const char* attr, double ref) {
    std::vector<double> out;
    const std::string* v = n.Attr(attr);
    std::vector<Length> list;
    // A list that fails to parse is treated as absent.
    if (!v || !ParseLengthList(*v, &list)) return out;
    for (const Length& l : list) out.push_back(l.Resolve(ref));
    return out;
  };
  auto positions = [&](const XmlNode& n, size_t start) {
    GlyphPositions g;
    g.x = lengths(n, "x", vp_.w);
    g.y = lengths(n, "y", vp_.h);
    g.dx = lengths(n, "dx", vp_.w);
    g.dy = lengths(n, "dy", vp_.h);
    if (const std::string* v = n.Attr("rotate")) {
      if (!ParseNumberList(*v, &g.rotate)) g.rotate.clear();
    }
    g.start = start;
    return g;
  };
  // Walks text content depth first; tspans adjust position and style.
  struct Frame {
    int id;
    Style style;
    size_t next;
    GlyphPositions pos;
  };
  std::vector<Frame> stack;
  // The root frame's lists start at character 0; each tspan's start is the number of characters
  // counted before it.
  stack.push_back({id, s, 0, positions(xml_.nodes[id], 0)});
  size_t index = 0;  // characters emitted so far
  // The current absolute y, carried from character to character: an explicit y resets it and each
  // dy adds to it.
  double cy = 0;
  bool pending_space = false, at_start = true, new_chunk = true;
  bool after_rotated = false;  // the previous character was rotated on its own
  int run_id = -1;             // the element whose style the last run has

  // The value of one list for character k: the innermost element whose list
  // reaches that far. For rotate the last value of the innermost list repeats.
  auto lookup = [&](std::vector<double> GlyphPositions::*list, size_t k, bool repeat_last,
                    double* out) {
    // Example: text x="10 20" with a tspan x="5" starting at character 1: character 0 gets 10,
    // character 1 gets the tspan's 5, and character 2 finds both lists too short and has no x.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
      const std::vector<double>& l = it->pos.*list;
      if (l.empty() || k < it->pos.start) continue;
      const size_t i = k - it->pos.start;
      if (i < l.size()) return *out = l[i], true;
      if (repeat_last) return *out = l.back(), true;
    }
    return false;
  };
  // Appends one character (a code point in UTF-8) drawn in `f`'s style.
  auto emit = [&](const Frame& f, std::string_view ch) {
    const size_t k = index++;
    double x = 0, y = 0, dx = 0, dy = 0, rotate = 0;
    const bool has_x = lookup(&GlyphPositions::x, k, false, &x);
    const bool has_y = lookup(&GlyphPositions::y, k, false, &y);
    lookup(&GlyphPositions::dx, k, false, &dx);
    lookup(&GlyphPositions::dy, k, false, &dy);
    lookup(&GlyphPositions::rotate, k, true, &rotate);
    if (has_y) cy = y;
    cy += dy;
    const bool own_run = rotate != 0 || after_rotated;
    after_rotated = rotate != 0;
    // A character joins the previous run only when it comes from the same element with no explicit
    // position, no shift, and no rotation of its own or of the previous character; any of these
    // starts a new run so the character can be placed on its own.
    if (!node->text.empty() && run_id == f.id && !has_x && !has_y && dx == 0 && dy == 0 &&
        !own_run && !new_chunk) {
      node->text.back().text += ch;
      return;
    }
    const Style& st = f.style;
    TextRun run;
    run.text = std::string(ch);
    // The first run always carries an x so the text chunk has a start; when none was given that x
    // is 0.
    run.has_x = new_chunk || has_x;
    run.x = has_x ? x : 0;
    run.dx = dx;
    // The run's y already includes this character's dy, so dy is not stored on the run.
    run.y = cy;
    run.rotate = rotate;
    new_chunk = false;
    run_id = f.id;
    run.family = st.font_family;
    run.size = st.font_size;
    run.weight = st.font_weight;
    run.italic = st.italic;
    run.letter_spacing = st.letter_spacing;
    run.anchor = st.text_anchor;
    run.baseline = st.dominant_baseline;
    run.fill = paint(st.fill, st);
    run.stroke = paint(st.stroke, st);
    run.fill_opacity = st.fill_opacity;
    run.stroke_opacity = st.stroke_opacity;
    run.even_odd = st.fill_even_odd;
    run.stroke_style.width = st.stroke_width.Resolve(vp_.Diag());
    run.stroke_style.cap = st.cap;
    run.stroke_style.join = st.join;
    run.stroke_style.miter = st.miter;
    node->text.push_back(std::move(run));
  };
  while (!stack.empty()) {
    Frame& f = stack.back();
    const XmlNode& n = xml_.nodes[f.id];
    if (f.next >= n.children.size()) {
      stack.pop_back();
      continue;
    }
    int child = n.children[f.next++];
    const XmlNode& cn = xml_.nodes[child];
    if (cn.IsText()) {
      const Style& st = f.style;
      bool preserve = st.preserve_space;
      // The style's preserve_space wins; otherwise the nearest element carrying xml:space decides,
      // and an explicit value other than preserve ends the search.
      for (int p = f.id; p > 0 && !preserve; p = xml_.nodes[p].parent) {
        if (const std::string* xs = xml_.nodes[p].Attr("xml:space")) {
          preserve = *xs == "preserve";
          break;
        }
      }
      // Hidden text keeps its characters' positions in the lists but draws
      // nothing: count them without emitting.
      const bool visible = st.visible;
      const std::string& t = cn.text;
      for (size_t i = 0; i < t.size();) {
        // len spans the UTF-8 continuation bytes, so ch is one whole code point and index counts
        // code points, as the position lists do.
        size_t len = 1;
        while (i + len < t.size() && (static_cast<unsigned char>(t[i + len]) & 0xC0) == 0x80) ++len;
        char c = t[i];
        std::string_view ch(t.data() + i, len);
        i += len;
        // Without preservation, line breaks vanish; with it, each one becomes a space, so "\r\n"
        // gives two spaces.
        if (c == '\n' || c == '\r') {
          if (!preserve) continue;
          c = ' ';
          ch = " ";
        }
        if (c == '\t') ch = " ", c = ' ';
        // Runs of spaces collapse into one pending space, emitted only before the next non-space
        // character; none is kept at the very start.
        if (!preserve && c == ' ') {
          if (!at_start) pending_space = true;
          continue;
        }
        if (pending_space) {
          pending_space = false;
          if (visible)
            emit(f, " ");
          else
            ++index;
        }
        if (visible)
          emit(f, ch);
        else
          ++index;
        at_start = false;
      }
      continue;
    }
    if (cn.name == "textPath") {
      unsupported_->insert("textPath");
      continue;
    }
    if (cn.name != "tspan" && cn.name != "a") {
      if (isUnsupportedElement(cn.name)) unsupported_->insert(cn.name);
      continue;
    }
    // Hitting the element limit abandons the whole text element.
    if (!count()) return nullptr;
    // A tspan nested too deeply is skipped together with its content.
    if (stack.size() >= static_cast<size_t>(kMaxDepth)) continue;
    Style ts = ComputeStyle(f.style, cascade(child));
    if (!ts.display) continue;
    // A space pending before the tspan belongs to the text before it, so the
    // tspan's lists start after it.
    if (pending_space) {
      pending_space = false;
      if (f.style.visible)
        emit(f, " ");
      else
        ++index;
    }
    stack.push_back({child, std::move(ts), 0, positions(cn, index)});
  }
  // Trailing white space is dropped by not emitting the pending blank.
  if (node->text.empty()) return nullptr;
  return node;
}

std::shared_ptr<Node> Compiler::viewportGroup(int id, const Style& s, double x, double y, double w,
                                              double h, int depth) {
  const XmlNode& n = xml_.nodes[id];
  // A zero or negative viewport renders nothing.
  if (w <= 0 || h <= 0) return nullptr;
  ViewBox vb;
  AspectRatio par;
  if (const std::string* v = n.Attr("viewBox")) {
    std::vector<double> nums;
    if (ParseNumberList(*v, &nums) && nums.size() == 4) vb = {nums[0], nums[1], nums[2], nums[3]};
  }
  if (const std::string* p = n.Attr("preserveAspectRatio")) ParseAspectRatio(*p, &par);
  auto outer = std::make_shared<Node>();
  common(outer.get(), n, s);
  // The element's own transform is combined with a translation to (x, y), and the viewport clip is
  // expressed in that space at the origin.
  outer->transform = outer->transform * Matrix::Translate(x, y);
  if (!s.overflow_visible) {
    outer->has_viewport_clip = true;
    outer->viewport_clip = {0, 0, w, h};
  }
  auto inner = std::make_shared<Node>();
  // The inner node carries the viewBox mapping, so the clip on the outer node stays in viewport
  // units.
  inner->transform = ViewTransform(vb, par, 0, 0, w, h);
  Viewport saved = vp_;
  // Children resolve percentages against the viewBox size, or against the viewport size when there
  // is no viewBox.
  vp_ = vb.Valid() ? Viewport{vb.w, vb.h} : Viewport{w, h};
  // children adds the nesting level itself, so depth is passed unchanged.
  children(id, s, depth, inner.get());
  vp_ = saved;
  outer->children.push_back(std::move(inner));
  return outer;
}

std::shared_ptr<Node> Compiler::use(int id, const XmlNode& n, const Style& s, int depth) {
  int target = lookup(hrefOf(n));
  if (target < 0) return nullptr;
  // A use must not instantiate itself or one of its ancestors.
  for (int p = id; p > 0; p = xml_.nodes[p].parent)
    if (p == target) return nullptr;
  // A target already being instantiated further out would otherwise repeat forever through another
  // use.
  if (std::find(use_stack_.begin(), use_stack_.end(), target) != use_stack_.end()) return nullptr;
  auto node = std::make_shared<Node>();
  node->kind = NodeKind::kUse;
  common(node.get(), n, s);
  double x = length(n, "x", vp_.w, 0), y = length(n, "y", vp_.h, 0);
  // x and y add a translation to the use element's own transform.
  node->transform = node->transform * Matrix::Translate(x, y);
  use_stack_.push_back(target);
  const XmlNode& t = xml_.nodes[target];
  std::shared_ptr<Node> content;
  if (t.name == "symbol" || t.name == "svg") {
    if (count()) {
      // The instance's style derives from the use element's style, not from the target's own
      // ancestors.
      Style ts = ComputeStyle(s, cascade(target));
      if (ts.display) {
        // Width and height on the use override the target's; when neither is given, the current
        // viewport size is used.
        double w = length(n, "width", vp_.w, -1), h = length(n, "height", vp_.h, -1);
        if (w < 0) w = length(t, "width", vp_.w, vp_.w);
        if (h < 0) h = length(t, "height", vp_.h, vp_.h);
        // An svg target keeps its own x and y; a symbol is placed at the origin.
        double tx = t.name == "svg" ? length(t, "x", vp_.w, 0) : 0;
        double ty = t.name == "svg" ? length(t, "y", vp_.h, 0) : 0;
        content = viewportGroup(target, ts, tx, ty, w, h, depth);
      }
    }
  } else {
    // Any other target is compiled as a child of the use and inherits the use's style; definition
    // elements yield nothing here.
    content = element(target, s, depth + 1);
  }
  // Popped before the null check so the stack stays balanced on every path.
  use_stack_.pop_back();
  if (!content) return nullptr;
  node->children.push_back(std::move(content));
  return node;
}

std::shared_ptr<Node> Compiler::element(int id, const Style& parent, int depth) {
  if (too_many_ || depth > kMaxDepth) return nullptr;
  const XmlNode& n = xml_.nodes[id];
  // Names starting with "{" are skipped along with text nodes.
  if (n.IsText() || n.name.starts_with("{")) return nullptr;
  const std::string& k = n.name;
  if (isUnsupportedElement(k)) {
    unsupported_->insert(k);
    return nullptr;
  }
  // Definitions and metadata produce nothing in place; gradients, clip paths, masks, markers and
  // symbols are compiled only when something refers to them.
  if (k == "defs" || k == "style" || k == "title" || k == "desc" || k == "metadata" ||
      k == "linearGradient" || k == "radialGradient" || k == "clipPath" || k == "mask" ||
      k == "marker" || k == "symbol" || k == "stop" || k == "script") {
    return nullptr;
  }
  bool known = isShapeElement(k) || k == "g" || k == "a" || k == "svg" || k == "use" ||
               k == "switch" || k == "text";
  // Unknown elements are dropped without being reported.
  if (!known) return nullptr;
  if (!count()) return nullptr;
  Style s = ComputeStyle(parent, cascade(id));
  if (!s.display) return nullptr;
  if (isShapeElement(k)) return shape(n, s, depth);
  // Basic mode drops text entirely.
  if (k == "text") return opt_.basic ? nullptr : text(id, s);
  if (k == "use") return use(id, n, s, depth);
  if (k == "svg") {
    double x = length(n, "x", vp_.w, 0), y = length(n, "y", vp_.h, 0);
    double w = length(n, "width", vp_.w, vp_.w), h = length(n, "height", vp_.h, vp_.h);
    return viewportGroup(id, s, x, y, w, h, depth);
  }
  auto node = std::make_shared<Node>();
  common(node.get(), n, s);
  // A switch renders only its first candidate child, one that has no requiredExtensions and is not
  // foreignObject; the loop stops there even if that child compiles to nothing.
  if (k == "switch") {
    for (int child : n.children) {
      const XmlNode& cn = xml_.nodes[child];
      if (cn.IsText() || cn.name.starts_with("{")) continue;
      if (cn.Attr("requiredExtensions") || cn.name == "foreignObject") continue;
      if (auto c = element(child, s, depth + 1)) node->children.push_back(std::move(c));
      break;
    }
  } else {
    children(id, s, depth, node.get());
  }
  return node;
}

base::Error Compiler::Run() {
  int root = -1;
  // The root is the document's first non-text child, and it must be an svg element.
  for (int child : xml_.nodes[0].children) {
    if (!xml_.nodes[child].IsText()) {
      root = child;
      break;
    }
  }
  if (root < 0 || xml_.nodes[root].name != "svg") return base::Error::New("svg: no svg element");
  const XmlNode& n = xml_.nodes[root];
  ViewBox vb;
  if (const std::string* v = n.Attr("viewBox")) {
    std::vector<double> nums;
    // A viewBox needs four numbers with positive width and height.
    if (ParseNumberList(*v, &nums) && nums.size() == 4 && nums[2] > 0 && nums[3] > 0)
      vb = {nums[0], nums[1], nums[2], nums[3]};
  }
  AspectRatio par;
  if (const std::string* p = n.Attr("preserveAspectRatio")) ParseAspectRatio(*p, &par);
  Length lw{100, true}, lh{100, true};
  bool has_w = false, has_h = false;
  // A missing, unparsable or non-positive width or height defaults to 100%.
  if (const std::string* v = n.Attr("width")) has_w = ParseLength(*v, &lw) && lw.value > 0;
  if (const std::string* v = n.Attr("height")) has_h = ParseLength(*v, &lh) && lh.value > 0;
  if (!has_w) lw = {100, true};
  if (!has_h) lh = {100, true};
  double w, h;
  // With a viewBox, percentages resolve against its size; one absolute size with the other
  // defaulted keeps the viewBox's shape: width 200 with viewBox 0 0 100 50 gives height 100.
  if (vb.Valid()) {
    w = lw.Resolve(vb.w), h = lh.Resolve(vb.h);
    // One absolute size and a viewBox: the other follows the viewBox's shape.
    if (!lw.percent && lh.percent && !has_h) h = w * vb.h / vb.w;
    if (!lh.percent && lw.percent && !has_w) w = h * vb.w / vb.h;
  } else {
    // Without a viewBox the 100% defaults resolve to 300 × 150.
    w = lw.Resolve(300), h = lh.Resolve(150);
  }
  doc_->view = vb.Valid() ? vb : ViewBox{0, 0, w, h};
  doc_->par = par;
  doc_->w = w, doc_->h = h;
  // Top-level percentages resolve against the view, which is either the viewBox or the computed
  // size.
  vp_ = {doc_->view.w, doc_->view.h};
  if (!count()) return base::Error::New("svg: too many elements");
  Style s = ComputeStyle(Style{}, cascade(root));
  auto node = std::make_shared<Node>();
  // A root with display none still yields an empty node rather than an error.
  if (s.display) {
    common(node.get(), n, s);
    children(root, s, 0, node.get());
  }
  // Hitting the limit anywhere discards the whole tree and stores nothing; dark compilation stores
  // its tree in doc_->dark, leaving doc_->root for the light one.
  if (too_many_) return base::Error::New("svg: too many elements");
  (opt_.dark ? doc_->dark : doc_->root) = std::move(node);
  return {};
}

}  // namespace

bool ParseAspectRatio(std::string_view s, AspectRatio* out) {
  s = Trim(s);
  // A leading "defer" is skipped.
  if (s.starts_with("defer")) s = Trim(s.substr(5));
  size_t sp = s.find(' ');
  std::string_view align = s.substr(0, sp);
  std::string_view rest = sp == std::string_view::npos ? "" : Trim(s.substr(sp));
  AspectRatio r;
  if (align == "none") {
    r.none = true;
  } else if (align.size() == 8 && align[0] == 'x' && align[4] == 'Y') {
    auto factor = [](std::string_view v, double* f) {
      if (v == "Min")
        *f = 0;
      else if (v == "Mid")
        *f = 0.5;
      else if (v == "Max")
        *f = 1;
      else
        return false;
      return true;
    };
    if (!factor(align.substr(1, 3), &r.ax) || !factor(align.substr(5, 3), &r.ay)) return false;
  } else {
    return false;
  }
  // Anything after the alignment other than meet, slice or nothing fails, and *out is written only
  // on success.
  if (rest == "slice")
    r.slice = true;
  else if (!rest.empty() && rest != "meet")
    return false;
  *out = r;
  return true;
}

Matrix ViewTransform(const ViewBox& vb, const AspectRatio& par, double x, double y, double w,
                     double h) {
  if (!vb.Valid()) return Matrix::Translate(x, y);
  double sx = w / vb.w, sy = h / vb.h;
  if (par.none) return Matrix{sx, 0, 0, sy, x - vb.x * sx, y - vb.y * sy};
  // Example: viewBox 0 0 100 50 into 200 × 200 with xMidYMid: meet takes s = 2 and centres
  // vertically with ty = (200 − 100) · 0.5 = 50; slice takes s = 4 with tx = (200 − 400) · 0.5 =
  // −100.
  double s = par.slice ? std::max(sx, sy) : std::min(sx, sy);
  double tx = x + (w - vb.w * s) * par.ax - vb.x * s;
  double ty = y + (h - vb.h * s) * par.ay - vb.y * s;
  return Matrix{s, 0, 0, s, tx, ty};
}

base::Error CompileDoc(const XmlDoc& xml, const CompileOptions& options, Doc* doc,
                       std::set<std::string>* unsupported) {
  // Each call uses a fresh Compiler, so caches and limits never carry over between documents.
  return Compiler(xml, options, doc, unsupported).Run();
}

}  // namespace weft::svg
