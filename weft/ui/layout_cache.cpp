// The layout cache: a node whose layout inputs and whole subtree are
// unchanged since the previous layout, laid out at exactly its recorded size,
// copies its recorded box and child boxes instead of computing them.
#include <algorithm>

#include "weft/ui/engine.h"
#include "weft/ui/layout.h"

namespace weft::ui {
namespace {

// Element properties that affect layout.
constexpr uint32_t kLayoutProps = PropClipX | PropClipY;

// Text inputs and texts with inline children are laid out every time.
bool cacheable(const node* n) { return n->ls.kind != Kind::TextInput && !n->inlineRun; }

}  // namespace

void layouter::beginLayout(node* root) {
  const uint64_t gen = rt_->text->Generation();
  // Records of the previous layout are reusable unless the text system's
  // generation changed (fonts or scale) or caching is off.
  validCounter_ = caching && gen == generation_ ? counter : 0;
  generation_ = gen;
  ++counter;
  // Nodes start every pass cleared (not reusable, not laid out): with
  // nothing reusable there is nothing to walk.
  if (validCounter_ == 0) return;
  // Post-order: a node is reusable only when all its descendants are.
  struct walker {
    layouter* l;
    bool visit(node* n) {
      bool all = true;
      for (node* k = n->first; k != nullptr; k = k->next) all = visit(k) && all;
      n->laidOut = false;
      if (n->ls.kind == Kind::Text) l->settleText(n);
      layoutRecord& rec = n->rec;
      n->reusable = all && rec.counter == l->validCounter_ && cacheable(n) && l->sameLayout(n);
      // A reusable node keeps the measurements of the previous layout: they
      // were made from the same inputs.
      if (n->reusable && rec.measureStamp == l->validCounter_) rec.measureStamp = l->counter;
      return n->reusable;
    }
  };
  walker{this}.visit(root);
}

bool layouter::sameLayout(node* n) {
  const state* st = n->st;
  const layoutRecord& r = n->rec;
  const layoutInputs& in = st->layoutIn;
  if (!in.valid) return false;
  float natW, natH;
  n->naturalSize(natW, natH);
  const uint64_t parent = n->parent != nullptr ? n->parent->id : 0;
  return r.parent == parent && r.index == n->index && r.nchild == n->nchild &&
         r.textSerial == (n->ls.kind == Kind::Text ? st->textSerial : 0) &&
         (in.props & kLayoutProps) == (n->props & kLayoutProps) && in.natW == natW &&
         in.natH == natH && in.ts == n->ts.key() && in.ls == n->ls;
}

void layouter::keepBox(node* n) {
  layoutRecord& r = n->rec;
  r.counter = counter;
  if (!cacheable(n)) {
    r.hasBox = false;
    return;
  }
  r.parent = n->parent != nullptr ? n->parent->id : 0;
  r.index = n->index;
  r.nchild = n->nchild;
  // Only texts read their state here: a box's record needs nothing of it.
  r.textSerial = n->ls.kind == Kind::Text ? n->st->textSerial : 0;
  r.hasBox = true;
  r.w = n->w;
  r.h = n->h;
  r.contentW = n->contentW;
  r.contentH = n->contentH;
  for (node* k = n->first; k != nullptr; k = k->next) {
    k->rec.placed = layoutRecord::childBox{k->x, k->y, k->w, k->h};
  }
}

void layouter::reuseBox(node* n) {
  layoutRecord& r = n->rec;
  r.counter = counter;
  n->w = r.w;
  n->h = r.h;
  n->contentW = r.contentW;
  n->contentH = r.contentH;
  if (n->ls.kind == Kind::Text) {
    float cw = n->w - n->ls.pad[Left] - n->ls.pad[Right] - n->ls.border[Left] - n->ls.border[Right];
    n->textLayout = &layoutText(n, std::max(cw, 1.0f), false);
  }
  for (node* k = n->first; k != nullptr; k = k->next) {
    if (k->ls.hidden) continue;
    const layoutRecord::childBox b = k->rec.placed;
    layoutBox(k, b.w, b.h);
    k->x = b.x;
    k->y = b.y;
  }
}

}  // namespace weft::ui
