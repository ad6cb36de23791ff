// Selectable texts: a read-only, multi-line editor over a text element's
// laid-out text, so the user can select it with the pointer and keys and
// copy it. Texts grouped in a selectable box (one selection across several
// texts) are not built yet: each text selects on its own.
#include "weft/ui/engine.h"
#include "weft/ui/text_input.h"

namespace weft::ui {

void layoutSelectableTexts(engine& rt) {
  for (state* st : rt.built) {
    node* n = st->n;
    if (n == nullptr || n->st != st || n->ls.kind != Kind::Text || !n->has(PropSelectable) ||
        !n->laidOut || n->textLayout == nullptr) {
      continue;
    }
    if (n->parent != nullptr && n->parent->ls.kind == Kind::Text) continue;
    const bool fresh = !st->edit;
    editor& ed = editorOf(st);
    if (fresh || ed.text() != st->text) {
      // Text growing at its end keeps its selection.
      const bool grows = !fresh && st->text.starts_with(ed.text());
      const int32_t anchor = ed.anchor(), caret = ed.caret();
      ed.setText(st->text);
      if (grows) {
        ed.select(anchor, caret);
      } else {
        ed.select(0, 0);
      }
    }
    ed.readOnly = true;
    ed.multiline = true;
    editLine& l = ed.line;
    l.shaped = *n->textLayout;
    l.runes = ed.length();
    l.originX = n->ls.border[Left] + n->ls.pad[Left];
    l.originY = n->ls.border[Top] + n->ls.pad[Top];
    l.contentW = n->w - l.originX - n->ls.border[Right] - n->ls.pad[Right];
    l.scrollX = 0;
    l.height = l.shaped.FirstHeight;
    const bool focused = rt.focused == st->id && rt.windowFocused;
    if (rt.disabled(n)) {
      ed.drop();
    } else if (focused || ed.queued()) {
      hostClipboard clip(rt.h);
      ed.apply(clip, rt.build.now);
    }
    if (!focused) ed.release();
  }
}

}  // namespace weft::ui
