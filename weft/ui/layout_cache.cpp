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

bool cacheable(const node* n) { return n->ls.kind != Kind::TextInput; }

}  // namespace

void layouter::beginLayout(node* root) {
  const uint64_t gen = rt_->text->Generation();
  // Records of the previous layout are reusable unless the text system's
  // generation changed (fonts or scale) or caching is off.
  validCounter_ = caching && gen == generation_ ? counter : 0;
  generation_ = gen;
  ++counter;
  // Nodes start every pass cleared (not reusable, not laid out, no
  // measurements): with nothing reusable there is nothing to walk.
  if (validCounter_ == 0) return;
  // Post-order: a node is reusable only when all its descendants are.
  struct walker {
    layouter* l;
    bool visit(node* n) {
      bool all = true;
      for (node* k = n->first; k != nullptr; k = k->next) all = visit(k) && all;
      n->laidOut = false;
      const layoutRecord& rec = n->st->layout;
      n->reusable = all && l->validCounter_ != 0 && rec.counter == l->validCounter_ &&
                    cacheable(n) && l->sameLayout(n);
      if (n->reusable) {
        // Seed this layout's measuring cache from the record.
        n->measureStamp = l->counter;
        n->minContent = rec.minContent;
        n->maxContent = rec.maxContent;
        n->nmeasured = rec.nmeasured;
        std::copy(rec.measured, rec.measured + rec.nmeasured, n->measured);
      }
      return n->reusable;
    }
  };
  walker{this}.visit(root);
}

bool layouter::sameLayout(node* n) {
  const layoutRecord& r = n->st->layout;
  float natW = 0, natH = 0;
  if (n->bitmap != nullptr) {
    natW = static_cast<float>(n->bitmap->Width);
    natH = static_cast<float>(n->bitmap->Height);
  } else if (n->svg != nullptr) {
    natW = n->svg->Width;
    natH = n->svg->Height;
  }
  const uint64_t parent = n->parent != nullptr ? n->parent->id : 0;
  return r.ls == n->ls && r.ts.sameLayout(n->ts) && n->st->text == n->text &&
         (r.props & kLayoutProps) == (n->props & kLayoutProps) && r.natW == natW &&
         r.natH == natH && r.parent == parent && r.index == n->st->index && r.nchild == n->nchild;
}

void layouter::keepBox(node* n) {
  layoutRecord& r = n->st->layout;
  r.counter = counter;
  if (!cacheable(n)) {
    r.hasBox = false;
    return;
  }
  r.ls = n->ls;
  r.ts = n->ts;
  r.props = n->props;
  r.natW = r.natH = 0;
  if (n->bitmap != nullptr) {
    r.natW = static_cast<float>(n->bitmap->Width);
    r.natH = static_cast<float>(n->bitmap->Height);
  } else if (n->svg != nullptr) {
    r.natW = n->svg->Width;
    r.natH = n->svg->Height;
  }
  r.parent = n->parent != nullptr ? n->parent->id : 0;
  r.index = n->st->index;
  r.nchild = n->nchild;
  // Measuring of a node ends before it is laid out: keep its cache now.
  if (n->measureStamp == counter) {
    r.minContent = n->minContent;
    r.maxContent = n->maxContent;
    r.nmeasured = n->nmeasured;
    std::copy(n->measured, n->measured + n->nmeasured, r.measured);
  } else {
    r.minContent = r.maxContent = -1;
    r.nmeasured = 0;
  }
  r.hasBox = true;
  r.w = n->w;
  r.h = n->h;
  r.contentW = n->contentW;
  r.contentH = n->contentH;
  for (node* k = n->first; k != nullptr; k = k->next) {
    k->st->layout.placed = layoutRecord::childBox{k->x, k->y, k->w, k->h};
  }
}

void layouter::reuseBox(node* n) {
  layoutRecord& r = n->st->layout;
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
    const layoutRecord::childBox b = k->st->layout.placed;
    layoutBox(k, b.w, b.h);
    k->x = b.x;
    k->y = b.y;
  }
}

}  // namespace weft::ui
