// Element modifiers and queries, Context, Services and Handle.
#include "weft/ui/element.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/error.h"
#include "weft/ui/editor.h"
#include "weft/ui/engine.h"
#include "weft/ui/quote.h"

namespace weft::ui {
namespace {

// Warning kinds passed to warnOnce together with an element id, so the late-key warning and the
// duplicate-key warning are told apart for the same id.
enum : int { kWarnDuplicate = 1, kWarnLateKey = 2 };

// Counts UTF-8 code points by counting every byte that is not a continuation byte (10xxxxxx). For
// example, "é" is encoded as 0xC3 0xA9, and only 0xC3 is counted, so the result is 1. Span ends in
// mergeInline are measured in these units.
int32_t codePoints(std::string_view s) {
  int32_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// A text that received text children shows one run: its own text followed by
// theirs, each child's style applying to its part.
void mergeInline(node* n) {
  // On the first merge, the element's own text is saved in ownText, because setText below replaces
  // st->text with the merged run. On later merges of the same state, inlineRun is already set, so
  // ownText is kept and the children's text is not appended a second time.
  state* st = n->st;
  if (!st->inlineRun) st->ownText = st->text;
  // The merged run is assembled in the build pass's shared scratch string, which is reused by
  // every merge.
  std::string& merged = n->rt->build.scratch;
  merged = st->ownText;
  int32_t runes = codePoints(merged);
  std::vector<node::inlineSpan>& spans = n->editExtras().spans;
  spans.clear();
  // Spans run from the previous span's end: the element's own text first.
  if (runes > 0) spans.push_back(node::inlineSpan{runes, n->ts});
  for (node* k = n->first; k != nullptr; k = k->next) {
    merged += k->st->text;
    // A child's text is already its merged run, so its nested spans are shifted by the offset
    // where the child starts. With "Hi" before it, a nested span ending at 3 becomes 5.
    if (k->inlineRun) {
      // A child that merged its own text children brings their spans.
      for (const node::inlineSpan& s : k->extras().spans) spans.push_back({runes + s.end, s.ts});
    }
    runes += codePoints(k->st->text);
    // A plain child adds one span covering its whole text, ending at the updated offset.
    if (!k->inlineRun) spans.push_back(node::inlineSpan{runes, k->ts});
  }
  st->inlineRun = n->inlineRun = true;
  st->setText(merged);
}

template <class F>
Element with(const Element& e, F f) {
  node* n = e.resolve();
  if (n == nullptr) return {};
  f(*n);
  return e;
}

// Bit 1 of set records a pixel bound and bit 2 a percent bound. The bits only accumulate, so
// setting both a pixel and a percent value leaves both marked.
void setBound(bound& b, float v, bool percent) {
  if (percent) {
    b.pct = v;
    b.set |= 2;
  } else {
    b.px = v;
    b.set |= 1;
  }
}

}  // namespace

std::string quoteKey(std::string_view s) { return quote(s); }

// The fast path holds only inside a frame, for the runtime's current owner, at the handle's
// generation. The arena slot must still hold a node whose slot and epoch match, so a slot reused
// in a later pass is rejected. Every other case panics when handleChecks is on, and otherwise
// yields null.
node* Element::resolve() const {
  if (owner_ == nullptr) return nullptr;
  engine* rt = owner_->rt;
  if (rt == nullptr || rt->closed) return nullptr;
  if (rt->inFrame && owner_ == rt->owner && gen_ == owner_->generation) {
    node* n = rt->build.arena.at(slot_);
    if (n != nullptr && n->slot == static_cast<int32_t>(slot_) && n->epoch == rt->epoch) return n;
  }
  if (rt->handleChecks) {
    base::Panic("ui: element from pass " + std::to_string(gen_) + " used in pass " +
                std::to_string(rt->owner->generation) + "; keep a ui.Handle instead");
  }
  return nullptr;
}

uint64_t Element::id() const {
  node* n = resolve();
  return n != nullptr ? n->id : 0;
}

Element Element::AlignItems(Align a) const {
  return with(*this, [&](node& n) { n.ls.align = a; });
}
Element Element::Justify(Align a) const {
  return with(*this, [&](node& n) { n.ls.justify = a; });
}
Element Element::AlignSelf(Align a) const {
  return with(*this, [&](node& n) { n.ls.self = a; });
}
Element Element::AlignContent(Align a) const {
  return with(*this, [&](node& n) { n.ls.alignContent = a; });
}
Element Element::Center() const {
  // Sets both justify and align, so the content is centred on both axes.
  return with(*this, [&](node& n) { n.ls.justify = n.ls.align = Align::Center; });
}
Element Element::Gap(float g) const {
  return with(*this, [&](node& n) { n.ls.gapX = n.ls.gapY = g; });
}
Element Element::GapXY(float x, float y) const {
  return with(*this, [&](node& n) {
    n.ls.gapX = x;
    n.ls.gapY = y;
  });
}

// Expands 1 to 4 values in CSS shorthand order into the four edges. (4) gives {4,4,4,4}, (4, 8)
// gives {4,8,4,8}, and (1, 2, 3) gives {1,2,3,2}. A count of 0 or more than 4 zeroes all edges.
// The header's extra trailing 0.f keeps the array non-empty when no values are given.
static void shorthand(std::array<float, 4>& e, const float* v, size_t n) {
  switch (n) {
    case 1:
      e = {v[0], v[0], v[0], v[0]};
      break;
    case 2:
      e = {v[0], v[1], v[0], v[1]};
      break;
    case 3:
      e = {v[0], v[1], v[2], v[1]};
      break;
    case 4:
      e = {v[0], v[1], v[2], v[3]};
      break;
    default:
      e = {0, 0, 0, 0};
  }
}

Element Element::padding(const float* v, size_t cnt) const {
  return with(*this, [&](node& n) { shorthand(n.ls.pad, v, cnt); });
}
Element Element::margin(const float* v, size_t cnt) const {
  return with(*this, [&](node& n) { shorthand(n.ls.margin, v, cnt); });
}
Element Element::radius(const float* v, size_t cnt) const {
  // Only counts of 1 and 4 are used. Any other count leaves the radii untouched, unlike padding,
  // which zeroes them.
  return with(*this, [&](node& n) {
    if (cnt == 1) n.editExtras().ps.radii = {v[0], v[0], v[0], v[0]};
    if (cnt == 4) n.editExtras().ps.radii = {v[0], v[1], v[2], v[3]};
  });
}
Element Element::Border(float width, Color c) const {
  return with(*this, [&](node& n) {
    // One width applies to all four edges. The colour is stored with the paint style in the
    // extras.
    n.ls.border = {width, width, width, width};
    n.editExtras().ps.borderColor = c;
  });
}
Element Element::Size(float w, float h) const {
  return with(*this, [&](node& n) {
    n.ls.width = length{w, Unit::Px};
    n.ls.height = length{h, Unit::Px};
  });
}
Element Element::Width(float w) const {
  return with(*this, [&](node& n) { n.ls.width = length{w, Unit::Px}; });
}
Element Element::Height(float h) const {
  return with(*this, [&](node& n) { n.ls.height = length{h, Unit::Px}; });
}
Element Element::WidthPercent(float p) const {
  return with(*this, [&](node& n) { n.ls.width = length{p, Unit::Percent}; });
}
Element Element::HeightPercent(float p) const {
  return with(*this, [&](node& n) { n.ls.height = length{p, Unit::Percent}; });
}
Element Element::MinWidth(float w) const {
  return with(*this, [&](node& n) { setBound(n.ls.minW, w, false); });
}
Element Element::MinWidthPercent(float p) const {
  return with(*this, [&](node& n) { setBound(n.ls.minW, p, true); });
}
Element Element::MaxWidth(float w) const {
  return with(*this, [&](node& n) { setBound(n.ls.maxW, w, false); });
}
Element Element::MaxWidthPercent(float p) const {
  return with(*this, [&](node& n) { setBound(n.ls.maxW, p, true); });
}
Element Element::MinHeight(float h) const {
  return with(*this, [&](node& n) { setBound(n.ls.minH, h, false); });
}
Element Element::MaxHeight(float h) const {
  return with(*this, [&](node& n) { setBound(n.ls.maxH, h, false); });
}
Element Element::Fill() const {
  return with(*this, [&](node& n) {
    n.ls.width = length{100, Unit::Percent};
    n.ls.height = length{100, Unit::Percent};
  });
}
Element Element::Grow(float g) const {
  return with(*this, [&](node& n) {
    n.ls.grow = g;
    // When the basis is still automatic, it becomes 0%, so the grow factor alone divides the free
    // space. Grow(1) on an unset basis gives basis 0%. An explicit Basis set earlier is kept.
    if (n.ls.basis.unit == Unit::Auto) n.ls.basis = length{0, Unit::Percent};
  });
}
Element Element::Shrink(float s) const {
  return with(*this, [&](node& n) { n.ls.shrink = s; });
}
Element Element::Basis(float px) const {
  return with(*this, [&](node& n) { n.ls.basis = length{px, Unit::Px}; });
}
Element Element::BasisPercent(float p) const {
  return with(*this, [&](node& n) { n.ls.basis = length{p, Unit::Percent}; });
}
Element Element::Wrap() const {
  return with(*this, [&](node& n) { n.ls.wrap = true; });
}
Element Element::WrapReverse() const {
  // WrapReverse also turns wrapping on, so a separate Wrap call is not needed.
  return with(*this, [&](node& n) { n.ls.wrap = n.ls.wrapReverse = true; });
}
Element Element::Reverse() const {
  return with(*this, [&](node& n) { n.ls.reverse = true; });
}
Element Element::RightToLeft(bool rtl) const {
  // Bit 2 is set in both cases to mark an explicit direction, and bit 1 carries the right-to-left
  // choice. RightToLeft(false) stores 2 and RightToLeft(true) stores 3, both distinct from the
  // zero default.
  return with(*this, [&](node& n) { n.ls.dir = static_cast<uint8_t>((rtl ? 1 : 0) | 2); });
}
Element Element::Hidden(bool hidden) const {
  return with(*this, [&](node& n) { n.ls.hidden = hidden; });
}
Element Element::Absolute() const {
  return with(*this, [&](node& n) { n.ls.absolute = true; });
}

Element Element::ScrollX() const {
  return with(*this, [&](node& n) {
    // Scrolling on an axis also clips that axis, in the layout style and in the node's props.
    n.ls.scrollX = n.ls.clipX = true;
    n.props |= PropClipX;
  });
}
Element Element::ScrollY() const {
  return with(*this, [&](node& n) {
    n.ls.scrollY = n.ls.clipY = true;
    n.props |= PropClipY;
  });
}

Element Element::Inset(float top, float right, float bottom, float left) const {
  return with(*this, [&](node& n) { n.ls.inset = {top, right, bottom, left}; });
}

Element Element::Background(Color c) const {
  return with(*this, [&](node& n) {
    paintStyle& ps = n.editExtras().ps;
    ps.background = c;
    // A striped fill keeps its kind and only takes the new colour. Any other fill becomes solid.
    if (ps.fill != FillKind::Stripes) ps.fill = FillKind::Solid;
  });
}
Element Element::Shadow(float x, float y, float blur, float spread, Color c) const {
  return with(*this, [&](node& n) {
    // Each call appends a shadow, so repeated calls stack rather than replace.
    n.editExtras().ps.shadows.push_back(shadow{x, y, blur, spread, c, false});
  });
}
Element Element::InsetShadow(float x, float y, float blur, float spread, Color c) const {
  return with(*this, [&](node& n) {
    n.editExtras().ps.shadows.push_back(shadow{x, y, blur, spread, c, true});
  });
}
Element Element::Opacity(float o) const {
  return with(*this,
              [&](node& n) { n.editExtras().ps.opacity = o > 0 ? std::min(o, 1.0f) : 0.0f; });
}
Element Element::Clip() const {
  return with(*this, [&](node& n) {
    n.props |= PropClipX | PropClipY;
    n.ls.clipX = n.ls.clipY = true;
  });
}
Element Element::Draw(DrawFunc f) const {
  return with(*this, [&](node& n) { n.editExtras().draw = std::move(f); });
}
Element Element::Rotate(float degrees) const {
  return with(*this, [&](node& n) {
    // A non-finite angle panics. A zero angle records nothing. Each call appends, so rotations and
    // scales apply in call order.
    if (!std::isfinite(degrees)) base::Panic("ui: transform values must be finite");
    if (degrees != 0) n.editExtras().transforms.push_back(transformOp{true, degrees, 0});
  });
}
Element Element::Scale(float x, float y) const {
  return with(*this, [&](node& n) {
    if (!std::isfinite(x) || !std::isfinite(y)) base::Panic("ui: transform values must be finite");
    // The identity scale (1, 1) is not recorded. The check runs before the skip, so a non-finite
    // value always panics.
    if (x != 1 || y != 1) n.editExtras().transforms.push_back(transformOp{false, x, y});
  });
}

Element Element::TextColor(Color c) const {
  return with(*this, [&](node& n) { n.ts.color = c; });
}
Element Element::FontSize(float size) const {
  return with(*this, [&](node& n) { n.ts.size = size; });
}
Element Element::FontWeight(int weight) const {
  return with(*this, [&](node& n) { n.ts.weight = static_cast<uint16_t>(weight); });
}
Element Element::LineHeight(float multiple) const {
  return with(*this, [&](node& n) { n.ts.lineHeight = multiple; });
}
Element Element::SingleLine() const {
  return with(*this, [&](node& n) {
    // SingleLine also caps the text at one line.
    n.ls.single = true;
    n.ls.maxLines = 1;
  });
}
Element Element::MaxLines(int lines) const {
  return with(*this, [&](node& n) { n.ls.maxLines = lines; });
}
Element Element::NoWrap() const {
  return with(*this, [&](node& n) { n.ls.noWrap = true; });
}
Element Element::Selectable() const {
  return with(*this, [&](node& n) {
    // Does nothing on a text inside a text, whose content is merged into its parent's run, and on
    // images, text inputs and icons.
    if (n.parent != nullptr && n.parent->ls.kind == Kind::Text) return;
    if (n.ls.kind == Kind::Image || n.ls.kind == Kind::TextInput || n.ls.kind == Kind::Icon) return;
    n.props |= PropSelectable;
  });
}

Element Element::Fit(ui::Fit f) const {
  return with(*this, [&](node& n) { n.editExtras().fit = f; });
}
Element Element::Label(std::string_view s) const {
  return with(*this, [&](node& n) { n.editExtras().label = s; });
}
Element Element::Role(ui::Role r) const {
  return with(*this, [&](node& n) { n.editExtras().role = r; });
}
Element Element::Checked(bool on) const {
  return with(*this, [&](node& n) {
    // PropChecked marks that the element has a checked state at all, so Checked(false) still sets
    // it. The value itself lives in the extras.
    n.props |= PropChecked;
    n.editExtras().checked = on;
  });
}
Element Element::Disabled(bool on) const {
  return with(*this, [&](node& n) {
    if (on) {
      n.props |= PropDisabled;
    } else {
      n.props &= ~static_cast<uint32_t>(PropDisabled);
    }
  });
}
Element Element::FocusRing(bool on) const {
  return with(*this, [&](node& n) {
    if (on) {
      // Stored inverted as PropNoFocusRing, so an element with the bit clear shows its ring.
      n.props &= ~static_cast<uint32_t>(PropNoFocusRing);
    } else {
      n.props |= PropNoFocusRing;
    }
  });
}
Element Element::DragWindow() const {
  return with(*this, [&](node& n) { n.props |= PropDragWindow; });
}
Element Element::Cursor(ui::Cursor c) const {
  return with(*this, [&](node& n) { n.editExtras().cursor = c; });
}
Element Element::FocusGroup() const {
  return with(*this, [&](node& n) { n.props |= PropFocusGroup; });
}
Element Element::TabStop(bool on) const {
  return with(*this, [&](node& n) {
    if (on) {
      // Stored inverted as PropNoTabStop, so elements are tab stops unless this bit is set.
      n.props &= ~static_cast<uint32_t>(PropNoTabStop);
    } else {
      n.props |= PropNoTabStop;
    }
  });
}
Element Element::Modal() const {
  return with(*this, [&](node& n) { n.props |= PropModal; });
}
Element Element::Tooltip(std::string_view s) const {
  return with(*this, [&](node& n) {
    nodeExtras& x = n.editExtras();
    x.tooltip = s;
    // The tooltip also serves as the description, unless a description was already set.
    if (x.description.empty()) x.description = s;
  });
}
Element Element::Placeholder(std::string_view s) const {
  return with(*this, [&](node& n) { n.editExtras().placeholder = s; });
}
Element Element::PlaceholderColor(Color c) const {
  return with(*this, [&](node& n) {
    // Only text inputs keep a placeholder colour. On other kinds the call does nothing.
    if (n.ls.kind == Kind::TextInput) n.editExtras().ps.placeholderColor = c;
  });
}

// The editor of a text input built in this pass (its options were reset by
// the constructor), or null for any other element.
static editor* inputEditor(node& n) {
  return n.ls.kind == Kind::TextInput && n.st != nullptr ? n.st->edit.get() : nullptr;
}
Element Element::ReadOnly(bool on) const {
  return with(*this, [&](node& n) {
    if (editor* ed = inputEditor(n)) ed->readOnly = on;
  });
}
Element Element::Password(bool on) const {
  return with(*this, [&](node& n) {
    if (editor* ed = inputEditor(n)) ed->password = on;
  });
}
Element Element::MaxLength(int units) const {
  return with(*this, [&](node& n) {
    // A negative length is stored as 0, which means no limit.
    if (editor* ed = inputEditor(n)) ed->maxLength = std::max(units, 0);
  });
}
Element Element::PasteHook(ui::PasteHook hook) const {
  return with(*this, [&](node& n) {
    if (editor* ed = inputEditor(n)) ed->pasteHook = std::move(hook);
  });
}
Element Element::KeyHook(ui::KeyHook hook) const {
  return with(*this, [&](node& n) {
    if (editor* ed = inputEditor(n)) ed->keyHook = std::move(hook);
  });
}
Element Element::CopyHook(ui::CopyHook hook) const {
  return with(*this, [&](node& n) {
    // Ignored on texts and text inputs, so only box elements take a copy hook.
    if (n.ls.kind != Kind::Text && n.ls.kind != Kind::TextInput) {
      n.editExtras().copyHook = std::move(hook);
    }
  });
}

Element Element::Bind(Handle* h) const {
  // A handle keeps one refState per runtime. find also drops refs whose runtime services have
  // expired. A new ref takes over any Focus or SelectAll made before the handle was bound
  // anywhere, and clears those pending flags so they apply only once.
  return with(*this, [&](node& n) {
    if (h == nullptr) return;
    engine* rt = n.rt;
    handleState& hs = h->state();
    refState* ref = hs.find(rt);
    if (ref == nullptr) {
      refState r;
      r.alive = std::weak_ptr<servicesCore>(rt->services);
      r.rt = rt;
      r.requested = hs.focusPending;
      r.selectAll = hs.selectAllPending;
      r.opts = hs.opts;
      hs.focusPending = hs.selectAllPending = false;
      hs.refs.push_back(r);
      ref = &hs.refs.back();
    }
    // Binding again in the same epoch is allowed only for the same node. A different node that is
    // still live makes it a panic.
    if (ref->boundEpoch == rt->epoch) {
      node* other = ref->el.resolve();
      if (other != nullptr && other != &n)
        base::Panic("ui: Handle bound to two controls in one build");
    }
    ref->el = *this;
    ref->boundEpoch = rt->epoch;
    auto& b = rt->build.bound;
    // The handle state is registered with this build pass once, however many times Bind runs on
    // it.
    if (std::find(b.begin(), b.end(), &hs) == b.end()) b.push_back(&hs);
  });
}

Element Element::Children(const std::function<void()>& fn) const {
  // While fn runs, this node is the build parent, so elements constructed inside attach to it. The
  // previous parent is restored afterwards.
  node* n = resolve();
  if (n == nullptr) return {};
  engine* rt = n->rt;
  buildPass& b = rt->build;
  node* prev = b.parent;
  b.parent = n;
  if (!n->hasExtras() || n->extras().theme == nullptr) {
    fn();
  } else {
    // An element with a theme override swaps the build theme in for fn and then restores it. The
    // exception is when fn called SetTheme and the outer theme was the window theme. With no outer
    // override, saved theme and window both A, and SetTheme(B) inside, the pass continues with B.
    // Under an outer override C, C is restored.
    const std::shared_ptr<const ui::Theme> savedTheme = b.theme, savedWindow = b.windowTheme;
    b.theme = n->extras().theme;
    fn();
    // A SetTheme inside that replaced the window theme is kept.
    const bool replaced = b.windowTheme != savedWindow && savedTheme == savedWindow;
    b.theme = replaced ? b.windowTheme : savedTheme;
  }
  b.parent = prev;
  // Text children are merged into this text's run only after all of them are built.
  if (n->ls.kind == Kind::Text && n->first != nullptr) mergeInline(n);
  return *this;
}

Element Element::ThemeOverride(std::shared_ptr<const ui::Theme> theme) const {
  return with(*this, [&](node& n) {
    // A null theme is ignored. A font size that is not positive falls back to 14. The stored theme
    // is the one Children installs for the subtree.
    if (theme == nullptr) return;
    n.ts.color = theme->Text;
    n.ts.size = theme->FontSize > 0 ? theme->FontSize : 14;
    n.ts.family = n.rt->family(theme->Font);
    n.editExtras().theme = std::move(theme);
  });
}

Element Element::rekey(uint64_t hash, const std::string& text, std::source_location loc) const {
  node* n = resolve();
  if (n == nullptr) return {};
  engine* rt = n->rt;
  // Rekeying is refused, with a warning, once state was read (queries set PropStateRead), once
  // children exist, or on the root, which has no parent to scope the key under.
  if (n->has(PropStateRead) || n->nchild > 0 || n->parent == nullptr) {
    rt->warnOnce(n->id, kWarnLateKey,
                 "ui: Key(" + text +
                     ") after the element's state was read: call Key before reading state, or "
                     "use Context.Key before construction");
    return *this;
  }
  // The keyed id is derived from the parent's id, so the same key under different parents names
  // different states. If the node already has this id, there is nothing to move.
  uint64_t kid = keyedId(n->parent->id, hash);
  if (kid == n->id) return *this;
  bool dup = false;
  state* st = rt->lookState(kid, dup);
  // The key is already taken by another element in this pass. The node keeps its positional
  // identity instead of sharing state.
  if (dup) {
    rt->warnOnce(kid, kWarnDuplicate,
                 "ui: two elements under one parent have the key " + text +
                     ", and share one state: give each a key of its own (" + loc.file_name() + ":" +
                     std::to_string(loc.line()) + ")");
    return *this;
  }
  // Move the node from its positional state to the keyed one.
  state* old = n->st;
  // Removes the positional state from this pass's built list, searching from the end.
  // std::next(it).base() turns the reverse iterator into a forward one at the same element.
  auto it = std::find(rt->built.rbegin(), rt->built.rend(), old);
  if (it != rt->built.rend()) {
    rt->built.erase(std::next(it).base());
    --rt->nbuilt;
  }
  // The positional state's seen and pass go back to their earlier values, as if this pass never
  // visited it.
  old->seen = old->prevSeen;
  old->pass = old->prevPass;
  old->n = nullptr;
  // The keyed state's previous node still holds what it was laid out with.
  if (st->seen != rt->frame) rt->snapshotLayout(st);
  // The keyed state's earlier node is freed only if it is another node that still points back to
  // this state. Its layout record is taken over first.
  if (st->n != nullptr && st->n != n && st->n->st == st) {
    n->rec = st->n->rec;  // the keyed element's layout record moves with it
    rt->freeNode(st->n);
  }
  n->id = kid;
  n->keyed = true;
  if (rt->layoutDumpFile) st->keyName = layoutDump::keyName(text);
  rt->buildState(st, n);
  // The new state inherits the position and, for texts, the text that the constructor put on the
  // positional state.
  st->index = old->index;
  n->index = old->index;
  if (n->ls.kind == Kind::Text) st->setText(old->text);
  return *this;
}

// Animation requests.

float Element::animateTo(uint64_t key, float target, const Animation& anim) const {
  // The target and animation are validated before resolving, so bad values panic even on a stale
  // handle. A stale handle gets the target back.
  if (!std::isfinite(target)) base::Panic("ui: animation values must be finite");
  validateAnimation(anim);
  node* n = resolve();
  if (n == nullptr) return target;
  animRequest r;
  r.key = key;
  r.target = target;
  r.anim = anim;
  n->editExtras().anims.push_back(r);
  engine* rt = n->rt;
  // Without an animateValue callback attached, the value jumps to its target. Otherwise the
  // callback reads the request just appended.
  return rt->animateValue ? rt->animateValue(*n->st, n->extras().anims.back()) : target;
}

Color Element::animateColor(uint64_t key, Color target, const Animation& anim) const {
  // Colour targets have no finiteness check, only the animation itself is validated.
  validateAnimation(anim);
  node* n = resolve();
  if (n == nullptr) return target;
  animRequest r;
  r.key = key;
  r.color = true;
  r.colorTarget = target;
  r.anim = anim;
  n->editExtras().anims.push_back(r);
  engine* rt = n->rt;
  return rt->animateColor ? rt->animateColor(*n->st, n->extras().anims.back()) : target;
}

Element Element::Transition(ElementTransition t) const {
  return with(*this, [&](node& n) { n.editExtras().transition = std::move(t); });
}

// Queries.

bool Element::Clicked() const { return clickQuery(&state::clicks); }

// A click count of this pass: reading it makes the element a hit target and
// consumes the input when there is one.
bool Element::clickQuery(int state::*count) const {
  node* n = resolve();
  if (n == nullptr) return false;
  // Reading marks the element clickable and state-read (which blocks a later Key), even when it is
  // disabled. A true answer also marks the input as consumed.
  n->props |= PropClickable | PropStateRead;
  engine* rt = n->rt;
  if (rt->disabled(n)) return false;
  const bool c = n->st->*count > 0;
  if (c) rt->consumed = true;
  return c;
}

bool Element::DoubleClicked() const { return clickQuery(&state::doubleClicks); }

bool Element::RightClicked() const { return clickQuery(&state::rightClicks); }

bool Element::Hovered() const {
  node* n = resolve();
  if (n == nullptr) return false;
  engine* rt = n->rt;
  n->props |= PropStateRead;
  // Reads during painting set hoverLook. Reads during building set hoverBuilt and make the element
  // hover-tracked.
  if (rt->painting) {
    n->st->hoverLook = true;
  } else {
    n->props |= PropHoverTracked;
    n->st->hoverBuilt = true;
  }
  if (rt->disabled(n)) return false;
  if (std::find(rt->hover.begin(), rt->hover.end(), n->id) == rt->hover.end()) return false;
  // While another element is pressed, only where the pointer really is.
  const state* st = n->st;
  // The pointer test uses the state's last rectangle, half-open. With x=10 and w=20, pointerX 10
  // through just below 30 counts, and 30 does not.
  return rt->pressedId == 0 || rt->pressedId == n->id ||
         (rt->pointerX >= st->x && rt->pointerX < st->x + st->w && rt->pointerY >= st->y &&
          rt->pointerY < st->y + st->h);
}

bool Element::Pressed() const {
  node* n = resolve();
  if (n == nullptr) return false;
  // Pressed also makes the element hover-tracked, besides making it a click target.
  n->props |= PropClickable | PropHoverTracked | PropStateRead;
  engine* rt = n->rt;
  if (rt->disabled(n)) return false;
  if (n->st->pressed) rt->consumed = true;
  return n->st->pressed;
}

bool Element::Changed() const {
  node* n = resolve();
  if (n == nullptr) return false;
  n->props |= PropStateRead;
  engine* rt = n->rt;
  if (rt->disabled(n)) return false;
  // A change counts as consumed input only when the element is enabled and reports it.
  if (n->st->changed) rt->consumed = true;
  return n->st->changed;
}

// Context.

engine* Context::live() const {
  // Returns the runtime only during an open frame. Outside one, the Context methods below do
  // nothing or return zero values.
  if (rt_ == nullptr || rt_->closed || !rt_->inFrame) return nullptr;
  return rt_;
}

void Context::setKey(keyValue k, std::source_location loc) {
  engine* rt = live();
  if (rt == nullptr) return;
  // The key waits in the build pass for the next constructed element. The call site is kept for
  // duplicate-key warnings.
  rt->build.hasKey = true;
  rt->build.nextKey = std::move(k);
  rt->build.keyLoc = loc;
}

void Context::SetTheme(std::shared_ptr<const Theme> theme) {
  if (engine* rt = live()) rt->setTheme(std::move(theme));
}

void Context::SetMenuPresentation(MenuPresentation p) {
  if (engine* rt = live()) rt->menuPresentation = p;
}

ContentSize Context::Size() const {
  engine* rt = live();
  if (rt == nullptr) return {0, 0, 0};
  return ContentSize{rt->build.width, rt->build.height, rt->build.scale};
}

Time Context::Now() const {
  engine* rt = live();
  return rt != nullptr ? rt->build.now : 0;
}

bool Context::Focused(const Handle& h) const { return h.Focused(*this); }

void Context::Invalidate() const {
  // Unlike the other methods, this works outside a frame, because it goes through Services instead
  // of live().
  if (rt_ != nullptr) Services(rt_->services).Invalidate();
}

void Context::After(Duration d) const {
  // The wake time is relative to the frame time, not the current clock.
  if (engine* rt = live()) rt->wakeAt(rt->build.now + d);
}

std::shared_ptr<const Theme> Context::CurrentTheme() const {
  engine* rt = live();
  return rt != nullptr ? rt->build.theme : nullptr;
}

Services Context::services() const { return rt_ != nullptr ? Services(rt_->services) : Services(); }

void Services::Invalidate() const {
  // lock() yields null once the services core is destroyed. A null rt means the runtime is
  // detached.
  auto c = core_.lock();
  if (!c) return;
  // The lock keeps the runtime from going away during the call; the host's
  // invalidate only posts a request and never calls back into the runtime.
  std::lock_guard<std::mutex> lock(c->mu);
  if (c->rt != nullptr) c->rt->h->invalidate();
}

// Handle.

refState* handleState::find(engine* rt) {
  // Expired refs are pruned on every lookup. A returned pointer stays valid only until refs
  // changes again.
  std::erase_if(refs, [](const refState& r) { return r.alive.expired(); });
  for (refState& r : refs) {
    if (r.rt == rt) return &r;
  }
  return nullptr;
}

Handle::Handle() : s_(std::make_shared<handleState>()) {}

void Handle::Focus(FocusOptions opts) {
  // Pending flags cover runtimes where the handle is not bound yet. Every existing ref is marked
  // too, so each runtime it is bound in gets the request.
  s_->focusPending = true;
  s_->opts = opts;
  for (refState& r : s_->refs) {
    r.requested = true;
    r.opts = opts;
  }
}

void Handle::SelectAll() {
  s_->selectAllPending = true;
  for (refState& r : s_->refs) r.selectAll = true;
}

bool Handle::Focused(const Context& ctx) const {
  engine* rt = ctx.runtime();
  if (rt == nullptr || rt->closed) return false;
  refState* ref = s_->find(rt);
  // True only when that runtime's ref has a focus target, that target is the runtime's focused
  // element, and the window itself has focus.
  return ref != nullptr && ref->focusTarget != 0 && rt->focused == ref->focusTarget &&
         rt->windowFocused;
}

}  // namespace weft::ui
