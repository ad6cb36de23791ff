/*
 * Records each presented frame for tests, optionally with a depth-first list of the visible nodes,
 * and runs requested frames on demand.
 */
#include "weft/testing/headless_host.h"

#include "weft/ui/engine.h"

namespace weft::ui {
namespace {

void snapshot(const node* n, std::vector<HeadlessHost::shownNode>& out) {
  out.push_back(HeadlessHost::shownNode{n->id, n->ls.kind,
                                        n->st != nullptr ? n->st->text : std::string(), n->depth,
                                        n->x, n->y, n->w, n->h});
  for (const node* k = n->first; k != nullptr; k = k->next) {
    // A hidden node is skipped together with its whole subtree.
    if (!k->ls.hidden) snapshot(k, out);
  }
}

}  // namespace

const HeadlessHost::shownNode* HeadlessHost::capture::find(std::string_view text) const {
  for (const shownNode& n : nodes) {
    if (n.kind == Kind::Text && n.text == text) return &n;
  }
  return nullptr;
}

void HeadlessHost::present(const presentedFrame& f) {
  capture c;
  c.frame = f.frame;
  c.repaintOnly = f.repaintOnly;
  c.size = f.size;
  if (captureTree && f.root != nullptr) snapshot(f.root, c.nodes);
  presents.push_back(std::move(c));
}

int HeadlessHost::pump(engine& rt, int max) {
  int n = 0;
  // A frame event may request another frame. max bounds how many run in one call, and the number
  // run is returned.
  while (frameRequested && n < max) {
    frameRequested = false;
    rt.frameEvent();
    ++n;
  }
  return n;
}

}  // namespace weft::ui
