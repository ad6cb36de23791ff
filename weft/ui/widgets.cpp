// Element constructors.
#include "weft/ui/engine.h"
#include "weft/ui/text_input.h"

namespace weft::ui {
namespace {

// Pairs the node's slot with the owner's generation at the moment of creation to form the Element
// handed back to view code.
Element handle(node* n) {
  engine* rt = n->rt;
  return Element(rt->owner, static_cast<uint32_t>(n->slot), rt->owner->generation);
}

node* boxNode(Context& ctx) { return ctx.runtime()->newNode(Kind::Box); }

// A Box laid out as a row. Only an Unset cross-axis alignment is replaced by Center, so an
// alignment already on the node stays.
node* rowNode(Context& ctx) {
  node* n = boxNode(ctx);
  n->ls.row = true;
  if (n->ls.align == Align::Unset) n->ls.align = Align::Center;
  return n;
}

// Panics like every constructor when no view function is running.
engine* rtOf(Context& ctx) {
  engine* rt = ctx.runtime();
  if (rt == nullptr || !rt->build.inView)
    base::Panic("ui: element created outside of a view function");
  return rt;
}

}  // namespace

// rtOf is called only for its check: it panics before any node is made when no view function is
// running.
Element Box(Context& ctx) {
  rtOf(ctx);
  return handle(boxNode(ctx));
}

// Column builds the same node as Box; only rowNode sets ls.row.
Element Column(Context& ctx) { return Box(ctx); }

Element Row(Context& ctx) {
  rtOf(ctx);
  return handle(rowNode(ctx));
}

Element Text(Context& ctx, std::string_view text) {
  node* n = rtOf(ctx)->newNode(Kind::Text);
  state* st = n->st;
  // In an inline run the text goes to ownText rather than through setText.
  if (st->inlineRun) {
    st->ownText.assign(text);  // the merged run stays until Children or layout settle it
  } else {
    st->setText(text);
  }
  return handle(n);
}

Element Icon(Context& ctx, const SVG* svg) {
  node* n = rtOf(ctx)->newNode(Kind::Icon);
  n->svg = svg;
  // The aspect ratio is width over height, set only when the height is positive (a 24×16 icon gets
  // 1.5); a null SVG or zero height leaves it unset.
  if (svg != nullptr && svg->Height > 0) n->ls.aspect = svg->Width / svg->Height;
  return handle(n);
}

Element Image(Context& ctx, ImageSource src) {
  node* n = rtOf(ctx)->newNode(Kind::Image);
  float w = 0, h = 0;
  // A null pointer of either kind leaves w and h at 0, so the height check below skips the aspect
  // ratio.
  if (auto* b = std::get_if<const Bitmap*>(&src); b != nullptr && *b != nullptr) {
    n->bitmap = *b;
    w = static_cast<float>((*b)->Width);
    h = static_cast<float>((*b)->Height);
  } else if (auto* s = std::get_if<const SVG*>(&src); s != nullptr && *s != nullptr) {
    n->svg = *s;
    w = (*s)->Width;
    h = (*s)->Height;
  }
  if (h > 0) n->ls.aspect = w / h;
  return handle(n);
}

Element ButtonBase(Context& ctx) {
  rtOf(ctx);
  node* n = rowNode(ctx);
  n->ls.justify = Align::Center;
  n->ls.align = Align::Center;
  n->ls.shrink = 0;
  n->props |= PropClickable | PropHoverTracked | PropFocusable;
  n->editExtras().widget = "Button";
  return handle(n);
}

Element Switch(Context& ctx, bool* value) {
  engine* rt = rtOf(ctx);
  // The building depth brackets this widget: its valueInput is tagged with the inner depth, and
  // after the decrement applyValueInputs runs at the depth the caller had.
  ++rt->build.building;
  node* n = rowNode(ctx);
  n->props |= PropFocusable | PropClickable | PropHoverTracked | PropStateRead;
  n->ls.shrink = 0;
  nodeExtras& x = n->editExtras();
  x.widget = "Switch";
  x.role = Role::Switch;
  // A null value pointer counts as off. PropChecked is always set; x.checked carries the state.
  const bool on = value != nullptr && *value;
  n->props |= PropChecked;
  x.checked = on;
  n->st->boolValue = value;
  rt->build.inputs.push_back(valueInput{n, rt->build.building});
  const Theme& t = *rt->build.theme;
  const float s = t.spacing();
  // Sized from the theme spacing s: 9s by 5s with corner radius 2.5s, half the height, giving
  // rounded ends (s = 4 gives 36×20 px, radius 10).
  n->ls.width = length{9 * s, Unit::Px};
  n->ls.height = length{5 * s, Unit::Px};
  x.ps.radii = {2.5f * s, 2.5f * s, 2.5f * s, 2.5f * s};
  Element e = handle(n);
  // The knob position, moving over 140 ms when the value changes.
  Animation knob;
  knob.Duration = 140 * Millisecond;
  knob.Ease = EaseOut;
  const float a = e.AnimateTo("knob", on ? 1.0f : 0.0f, knob);
  Color track = t.Border.Mix(0.15f, t.Text);
  // a runs from 0 to 1 with the knob, so the track fades toward the accent as the knob moves; at 0
  // it stays the plain mixed border colour.
  if (a > 0) track = track.Mix(a, t.accentFor(rt->h->active()));
  x.ps.background = track;
  --rt->build.building;
  rt->applyValueInputs(rt->build.building);
  // A toggle changes what this pass built: build once more so the frame
  // shows the new value.
  if (n->st->changed) rt->consumed = true;
  return e;
}

Element TextInputBase(Context& ctx, std::string* value) {
  engine* rt = rtOf(ctx);
  // Same depth bracket as Switch: the input is recorded at the inner depth and applied after
  // returning to the outer one.
  ++rt->build.building;
  node* n = rt->newNode(Kind::TextInput);
  n->props |= PropFocusable | PropTextInput | PropHoverTracked | PropStateRead;
  n->editExtras().widget = "TextInput";
  state* st = n->st;
  buildTextInput(*rt, n, value);
  st->stringValue = value;
  rt->build.inputs.push_back(valueInput{n, rt->build.building});
  Element e = handle(n);
  --rt->build.building;
  rt->applyValueInputs(rt->build.building);
  return e;
}

}  // namespace weft::ui
