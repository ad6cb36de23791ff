// The commit step of a full frame: the laid-out tree becomes what input and
// the next build pass see (state geometry, then the hit list and the focus
// order of hit_list.cpp).
#include "weft/ui/engine.h"

namespace weft::ui {
void engine::commit() {
  for (state* st : built) {
    const node* n = st->n;
    st->x = n->x;
    st->y = n->y;
    st->w = n->w;
    st->h = n->h;
    st->props = n->props;
    st->cursor = n->hasExtras() ? n->extras().cursor : Cursor::Unset;
  }
  buildHitList();
}

}  // namespace weft::ui
