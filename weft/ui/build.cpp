// Construction of nodes during a build pass and matching them to states.
// Matching is purely by id: there is no tree diff.
#include <algorithm>

#include "base/error.h"
#include "weft/ui/engine.h"

namespace weft::ui {
namespace {

// These bit codes are passed to warnOnce as `what`. Combined with an element id, they let each id
// warn at most once per kind.
enum : int { kWarnDuplicate = 1, kWarnLateKey = 2 };

}  // namespace

// Finds the state for id, creating it when absent. builtThisPass is true only for an existing
// state already built in this frame and pass; newNode treats that as a duplicate key. A new state
// reuses one from freeStates before allocating, and its born is set to the current frame.
state* engine::lookState(uint64_t id, bool& builtThisPass) {
  builtThisPass = false;
  auto it = states.find(id);
  if (it != states.end()) {
    state* st = it->second;
    builtThisPass = st->seen == frame && st->pass == pass;
    return st;
  }
  state* st;
  if (!freeStates.empty()) {
    st = freeStates.back();
    freeStates.pop_back();
  } else {
    st = new state();
  }
  st->id = id;
  st->born = frame;
  states.emplace(id, st);
  return st;
}

void engine::snapshotLayout(state* st) {
  layoutInputs& in = st->layoutIn;
  node* old = st->n;
  // When there is no node still bound to this state with a slot, valid is false and the other
  // snapshot fields keep stale values.
  in.valid = old != nullptr && old->st == st && old->slot >= 0;
  if (!in.valid) return;
  in.ls = old->ls;
  in.ts = old->ts.key();
  in.props = old->props;
  old->naturalSize(in.natW, in.natH);
}

// Gives st a node for this build: its previous node, cleared, when still bound to it, or else a
// fresh arena node. Either way the node is stamped with the engine, the epoch and a new serial.
void engine::take(state* st, node*& n) {
  // The first build of the frame: the previous node still holds the inputs
  // of the last layout, which the layout cache compares against. Taking
  // them now, while the node is at hand anyway, keeps the copy out of the
  // layout's memory traffic.
  if (st->seen != frame) snapshotLayout(st);
  node* old = st->n;
  if (old != nullptr && old->st == st && old->slot >= 0) {
    // Reuse the record in place: the element keeps its slot from frame to
    // frame and its lists keep their capacity.
    int32_t slot = old->slot;
    old->clear();
    // The slot is written back after clear(), so the record stays one that take reuses and
    // freeNode returns to the arena (slot >= 0).
    old->slot = slot;
    n = old;
  } else {
    n = build.arena.alloc();
  }
  n->rt = this;
  n->epoch = epoch;
  n->serial = ++build.serial;
}

// Binds st and n both ways and records st as built. seen and pass are copied to prevSeen and
// prevPass before being overwritten. link must run first, since index is nchild − 1: the third
// child linked gets index 2. A node without a parent gets parent 0 and index 0.
void engine::buildState(state* st, node* n) {
  built.push_back(st);
  ++nbuilt;
  st->n = n;
  n->st = st;
  st->prevSeen = st->seen;
  st->prevPass = st->pass;
  st->seen = frame;
  st->pass = pass;
  st->parent = n->parent != nullptr ? n->parent->id : 0;
  st->index = n->parent != nullptr ? n->parent->nchild - 1 : 0;
  n->index = st->index;
  // A node that was another element's carries that element's record.
  if (n->rec.owner != st->id) {
    n->rec = layoutRecord{};
    n->rec.owner = st->id;
  }
  st->hoverBuilt = false;
  st->changed = false;
  st->submitted = false;
}

// Appends n as the last child of build.parent, which must be non-null, keeping first, last, next
// and nchild consistent.
void engine::link(node* n) {
  node* p = build.parent;
  n->parent = p;
  if (p->last != nullptr) {
    p->last->next = n;
  } else {
    p->first = n;
  }
  p->last = n;
  ++p->nchild;
  n->depth = p->depth + 1;
}

void engine::freeNode(node* n) {
  // Null nodes and nodes without an arena slot are ignored.
  if (n != nullptr && n->slot >= 0) build.arena.free(n);
}

// Creates the node for the next element under build.parent. Its id is positional (parent id, kind,
// child count) unless a key was set, in which case the key's hash gives the id. The key is
// consumed either way. A duplicate key warns once and falls back to the positional id, so the
// element still gets its own state.
node* engine::newNode(Kind kind) {
  if (!build.inView || !inFrame || closed) {
    base::Panic("ui: element created outside of a view function");
  }
  node* p = build.parent;
  if (p->ls.kind == Kind::Text && kind != Kind::Text) {
    base::Panic("ui: only text elements (Text, Link, RichText) go inside a text");
  }
  // nchild is read before link, so the third child gets position 2.
  const uint64_t pos = positionalId(p->id, kind, static_cast<uint32_t>(p->nchild));
  uint64_t id = pos;
  bool keyed = false;
  bool dup = false;
  state* st = nullptr;
  if (build.hasKey) {
    build.hasKey = false;
    uint64_t kid = keyedId(p->id, build.nextKey.hash);
    st = lookState(kid, dup);
    if (dup) {
      std::string msg = "ui: two elements under one parent have the key " + build.nextKey.text +
                        ", and share one state: give each a key of its own";
      msg += std::string(" (") + build.keyLoc.file_name() + ":" +
             std::to_string(build.keyLoc.line()) + ")";
      warnOnce(kid, kWarnDuplicate, msg);
      st = nullptr;
    } else {
      id = kid;
      keyed = true;
      if (layoutDumpFile) st->keyName = layoutDump::keyName(build.nextKey.text);
    }
  }
  if (st == nullptr) st = lookState(pos, dup);
  node* n = nullptr;
  take(st, n);
  n->id = id;
  n->keyed = keyed;
  n->ls.kind = kind;
  n->ls.dir = p->ls.dir & 1;  // inherit the direction, not its "explicit" bit
  n->ts = p->ts;
  // link must precede buildState, which reads the parent and nchild.
  link(n);
  buildState(st, n);
  return n;
}

// Applies pending clicks and edits from inputs deeper than depth, and compacts the shallower ones
// in place, in order, for later. Inputs on disabled nodes or nodes without a state are dropped
// unapplied. For example, with depth 2 and inputs at depths 1, 3, 2, the depth-3 input is applied
// and the other two are kept.
void engine::applyValueInputs(int depth) {
  auto& in = build.inputs;
  size_t keep = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i].depth <= depth) {
      in[keep++] = in[i];
      continue;
    }
    node* n = in[i].n;
    state* st = n->st;
    if (st == nullptr || disabled(n)) continue;
    if (st->boolValue != nullptr) {
      if (st->clicks > 0) {
        *st->boolValue = !*st->boolValue;
        st->changed = true;
      }
    } else if (st->stringValue != nullptr) {
      if (st->editPending) {
        *st->stringValue = st->editorText;
        st->editPending = false;
        st->changed = true;
      }
    }
  }
  in.resize(keep);
}

bool engine::disabled(const node* n) const {
  // A node is disabled when it or any ancestor carries PropDisabled.
  for (; n != nullptr; n = n->parent) {
    if (n->has(PropDisabled)) return true;
  }
  return false;
}

// Interns family names by linear search. Once 0xFFFF names are held, any new name maps to index 0.
uint16_t engine::family(std::string_view f) {
  for (size_t i = 0; i < families.size(); ++i) {
    if (families[i] == f) return static_cast<uint16_t>(i);
  }
  if (families.size() >= 0xFFFF) return 0;
  families.emplace_back(f);
  return static_cast<uint16_t>(families.size() - 1);
}

void engine::setTheme(std::shared_ptr<const Theme> t) {
  if (!t) return;
  // The build theme follows only when it was the window theme, so an overriding build theme stays
  // in effect.
  if (build.theme == build.windowTheme) build.theme = t;
  build.windowTheme = t;
  node* root = build.root;
  if (root == nullptr) return;
  root->editExtras().ps.background = t->Background;
  root->ts.color = t->Text;
  // A FontSize of 0 or below falls back to 14.
  root->ts.size = t->FontSize > 0 ? t->FontSize : 14;
  root->ts.family = family(t->Font);
}

void engine::warnOnce(uint64_t id, int what, const std::string& msg) {
  // In strict mode every warning panics, even a repeated one.
  if (strict) base::Panic(msg);
  // The key is id × kGolden + what. A key already seen returns before printing, so each id/kind
  // pair reaches stderr and the kept list once.
  if (!warned.insert(id * kGolden + static_cast<uint64_t>(what)).second) return;
  std::fprintf(stderr, "%s\n", msg.c_str());
  warnings_.push_back(msg);
  while (warnings_.size() > 50) warnings_.pop_front();
}

}  // namespace weft::ui
