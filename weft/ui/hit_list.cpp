// The hit list and the focus order, rebuilt by every commit, and hit
// testing against them.
//
// Records are in paint order (parents before their children, siblings in
// order), so the last record that holds a point is the topmost element
// there. A record keeps the part of its element's box that the rectangular
// clips of the same coordinate space leave visible; clips with rounded
// corners, and clips made before a transform changed the space, form a
// chain that is tested only for records whose rectangle already holds the
// point. Without transforms and rounded clips a test is four comparisons.
#include <algorithm>
#include <cmath>

#include "weft/ui/engine.h"

namespace weft::ui {
namespace {

constexpr float kTolerance = 0.5f;

scene::Point apply(const std::vector<scene::Affine>& xfs, int32_t xf, float x, float y) {
  return xf < 0 ? scene::Point{x, y} : xfs[static_cast<size_t>(xf)].Apply(x, y);
}

// Rounded corners: a point in a corner's square must lie within its
// quarter circle (with the tolerance).
bool insideCorners(const hitClip& c, float x, float y) {
  const float cx[4] = {c.x0 + c.radii[0], c.x1 - c.radii[1], c.x1 - c.radii[2], c.x0 + c.radii[3]};
  const float cy[4] = {c.y0 + c.radii[0], c.y0 + c.radii[1], c.y1 - c.radii[2], c.y1 - c.radii[3]};
  for (int i = 0; i < 4; ++i) {
    const float r = c.radii[static_cast<size_t>(i)];
    if (r <= 0) continue;
    const bool left = i == 0 || i == 3, top = i < 2;
    if ((left ? x >= cx[i] : x <= cx[i]) || (top ? y >= cy[i] : y <= cy[i])) continue;
    const float dx = x - cx[i], dy = y - cy[i];
    if (dx * dx + dy * dy > (r + kTolerance) * (r + kTolerance)) return false;
  }
  return true;
}

struct walk {
  engine& rt;
  hitList& hl;
  uint64_t lastModal = 0;
  std::vector<uint64_t> modalOf;  // per focus-order entry: its modal scope

  struct space {
    float x0 = -Inf, y0 = -Inf, x1 = Inf, y1 = Inf;  // rectangular clips of this space
    int32_t clip = -1;
    int32_t xf = -1;
    scene::Affine world;
    bool off = false;
    uint64_t group = 0, modal = 0;
  };

  int32_t pushClip(const hitClip& c) {
    hl.clips.push_back(c);
    return static_cast<int32_t>(hl.clips.size() - 1);
  }

  // Elements lifted above the others, hit after the whole tree outside
  // their ancestors' clips.
  std::vector<std::pair<node*, space>> lifted;
  const node* lifting = nullptr;

  void visit(node* n, space s) {
    if (n->has(PropNoInput)) return;
    if (n->has(PropLifted) && n != lifting) {
      s.x0 = s.y0 = -Inf;
      s.x1 = s.y1 = Inf;
      s.clip = -1;
      lifted.emplace_back(n, s);
      return;
    }
    s.off = s.off || n->has(PropDisabled);
    const uint32_t props = n->props | (s.off ? static_cast<uint32_t>(PropDisabled) : 0u);
    state* st = n->st;
    st->props = props;
    const scene::Affine local = n->hasExtras() ? elementTransform(n) : scene::Affine{};
    if (local.Set) {
      // The clips so far belong to the parent's space: keep them as a chain.
      if (std::isfinite(s.x0) || std::isfinite(s.y0) || std::isfinite(s.x1) ||
          std::isfinite(s.y1)) {
        s.clip = pushClip(hitClip{s.x0, s.y0, s.x1, s.y1, {}, s.xf, s.clip});
        s.x0 = s.y0 = -Inf;
        s.x1 = s.y1 = Inf;
      }
      s.world = s.world.Mul(local);
      const std::optional<scene::Affine> inv = s.world.Inverse();
      if (!inv) return;  // scaled to nothing: nothing inside can be hit
      hl.transforms.push_back(*inv);
      s.xf = static_cast<int32_t>(hl.transforms.size() - 1);
    }
    const size_t at = hl.records.size();
    hitRecord rec{st,
                  std::max(n->x, s.x0),
                  std::max(n->y, s.y0),
                  std::min(n->x + n->w, s.x1),
                  std::min(n->y + n->h, s.y1),
                  s.clip,
                  s.xf,
                  props,
                  0,
                  Inf,
                  Inf,
                  -Inf,
                  -Inf};
    if (rec.x0 < rec.x1 && rec.y0 < rec.y1) {
      const scene::Rect own =
          s.world.Bounds(scene::Rect{rec.x0, rec.y0, rec.x1 - rec.x0, rec.y1 - rec.y0});
      rec.bx0 = own.X - kTolerance;
      rec.by0 = own.Y - kTolerance;
      rec.bx1 = own.X + own.W + kTolerance;
      rec.by1 = own.Y + own.H + kTolerance;
    }
    hl.records.push_back(rec);
    if (n->has(PropFocusable) && !s.off) {
      rt.focusOrder.push_back(n->id);
      rt.input.focusGroups.push_back(s.group);
      rt.input.tabStops.push_back(n->has(PropNoTabStop) ? 0 : 1);
      modalOf.push_back(s.modal);
    }
    if (n->ls.kind == Kind::Text) {  // inline children are part of its run
      hl.seal(at);
      return;
    }
    if (n->has(PropFocusGroup)) s.group = n->id;
    if (n->has(PropModal)) s.modal = lastModal = n->id;
    const bool cx = n->has(PropClipX), cy = n->has(PropClipY);
    if (cx && cy && n->hasExtras()) {
      std::array<float, 4> r = n->extras().ps.radii;
      const float most = std::min(n->w, n->h) / 2;
      bool round = false;
      for (float& v : r) {
        v = std::clamp(v, 0.0f, std::max(most, 0.0f));
        round = round || v > 0;
      }
      if (round) s.clip = pushClip(hitClip{n->x, n->y, n->x + n->w, n->y + n->h, r, s.xf, s.clip});
    }
    if (cx) {
      s.x0 = std::max(s.x0, n->x);
      s.x1 = std::min(s.x1, n->x + n->w);
    }
    if (cy) {
      s.y0 = std::max(s.y0, n->y);
      s.y1 = std::min(s.y1, n->y + n->h);
    }
    for (node* k = n->first; k != nullptr; k = k->next) {
      if (k->ls.hidden || !k->laidOut) continue;
      visit(k, s);
    }
    hl.seal(at);
  }
};

}  // namespace

scene::Affine elementTransform(const node* n) {
  const std::vector<transformOp>& ops = n->extras().transforms;
  if (ops.empty()) return {};
  scene::Affine m;
  for (const transformOp& op : ops) {
    m = m.Mul(op.rotate ? scene::Rotation(op.a) : scene::Affine::Scale(op.a, op.b));
  }
  if (!m.Set) return {};
  const float cx = n->x + n->w / 2, cy = n->y + n->h / 2;
  return scene::Affine::Translate(cx, cy).Mul(m).Mul(scene::Affine::Translate(-cx, -cy));
}

// The element's subtree ends here: its bounds take in its descendants'.
void hitList::seal(size_t at) {
  hitRecord& r = records[at];
  r.end = static_cast<uint32_t>(records.size());
  for (size_t k = at + 1; k < records.size(); k = records[k].end) {
    const hitRecord& c = records[k];
    r.bx0 = std::min(r.bx0, c.bx0);
    r.by0 = std::min(r.by0, c.by0);
    r.bx1 = std::max(r.bx1, c.bx1);
    r.by1 = std::max(r.by1, c.by1);
  }
}

bool hitList::holds(const hitRecord& r, float x, float y) const {
  const scene::Point p = apply(transforms, r.xf, x, y);
  if (p.X < r.x0 - kTolerance || p.X >= r.x1 + kTolerance || p.Y < r.y0 - kTolerance ||
      p.Y >= r.y1 + kTolerance) {
    return false;
  }
  for (int32_t i = r.clip; i >= 0; i = clips[static_cast<size_t>(i)].parent) {
    const hitClip& c = clips[static_cast<size_t>(i)];
    const scene::Point q = apply(transforms, c.xf, x, y);
    if (q.X < c.x0 - kTolerance || q.X >= c.x1 + kTolerance || q.Y < c.y0 - kTolerance ||
        q.Y >= c.y1 + kTolerance || !insideCorners(c, q.X, q.Y)) {
      return false;
    }
  }
  return true;
}

void engine::buildHitList() {
  hits.clear();
  focusOrder.clear();
  input.focusGroups.clear();
  input.tabStops.clear();
  if (build.root == nullptr) return;
  walk w{*this, hits};
  w.visit(build.root, walk::space{});
  for (size_t i = 0; i < w.lifted.size(); ++i) {  // one may lift others inside it
    const auto [n, s] = w.lifted[i];
    w.lifting = n;
    w.visit(n, s);
  }
  if (w.lastModal == 0) return;
  // Inside a modal scope only its members take part in focus traversal.
  size_t keep = 0;
  for (size_t i = 0; i < focusOrder.size(); ++i) {
    if (w.modalOf[i] != w.lastModal) continue;
    focusOrder[keep] = focusOrder[i];
    input.focusGroups[keep] = input.focusGroups[i];
    input.tabStops[keep] = input.tabStops[i];
    ++keep;
  }
  focusOrder.resize(keep);
  input.focusGroups.resize(keep);
  input.tabStops.resize(keep);
}

std::vector<uint64_t> engine::hitChain(float x, float y) const {
  std::vector<uint64_t> chain;
  if (!std::isfinite(x) || !std::isfinite(y)) return chain;
  // The last record in paint order that holds the point is the topmost.
  const std::vector<hitRecord>& recs = hits.records;
  const hitRecord* top = nullptr;
  for (size_t i = 0; i < recs.size();) {
    const hitRecord& r = recs[i];
    if (x < r.bx0 || x >= r.bx1 || y < r.by0 || y >= r.by1) {
      i = r.end;  // nothing in this subtree is there
      continue;
    }
    if (hits.holds(r, x, y)) top = &r;
    ++i;
  }
  for (uint64_t id = top != nullptr ? top->st->id : 0; id != 0;) {
    chain.push_back(id);
    auto st = states.find(id);
    if (st == states.end()) break;
    id = st->second->parent;
  }
  return chain;
}

}  // namespace weft::ui
