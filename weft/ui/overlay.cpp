// The overlay layer: the last child of the root, above everything the view
// built, holding boxes attached to other elements (tooltips here). It and its
// contents take no input.
#include <algorithm>

#include "weft/ui/engine.h"

namespace weft::ui {
namespace {

// Where an attached box goes on one axis, with its fractions mirrored when
// that runs out of the window less, and moved inside unless it sits fully
// beside its anchor.
float placeAxis(float at, float size, float af, float own, float of, float lead, float trail,
                float window, float edge) {
  auto out = [&](float p) {
    return std::max(edge - p, 0.0f) + std::max(p + own - (window - edge), 0.0f);
  };
  float pos = at + af * size - of * own + (lead - trail);
  if (out(pos) > 0) {
    const float mirrored = at + (1 - af) * size - (1 - of) * own - (lead - trail);
    if (out(mirrored) < out(pos)) {
      pos = mirrored;
      af = 1 - af;
      of = 1 - of;
    }
  }
  const bool beside = (af == 1 && of == 0) || (af == 0 && of == 1);
  if (!beside && out(pos) > 0) pos = std::max(edge, std::min(pos, window - edge - own));
  return pos;
}

void shift(node* n, float dx, float dy) {
  n->x += dx;
  n->y += dy;
  for (node* k = n->first; k != nullptr; k = k->next) shift(k, dx, dy);
}

}  // namespace

// Made only when it has something to show, so a frame without overlays
// builds no extra node.
void engine::buildOverlay() {
  overlay = nullptr;
  const uint64_t tip = pickTooltip();
  if (tip == 0) return;
  buildPass& b = build;
  node* parent = b.parent;
  const bool inView = b.inView;
  b.parent = b.root;
  b.inView = true;
  b.hasKey = false;
  ctx.Key("weft-overlay");
  node* o = newNode(Kind::Box);
  o->ls.absolute = true;
  o->ls.inset = {0, 0, 0, 0};
  o->props |= PropNoInput;
  overlay = o;
  b.parent = o;
  buildTooltip(tip);
  b.parent = parent;
  b.inView = inView;
}

uint64_t engine::pickTooltip() {
  const Theme& t = *build.windowTheme;
  const Duration delay =
      t.TooltipDelay == 0 ? 600 * Millisecond : std::max<Duration>(t.TooltipDelay, 0);
  const Duration warmUp = t.TooltipDelay == 0 ? 400 * Millisecond : delay * 2 / 3;
  const Time now = build.now;
  auto builtNow = [&](uint64_t id) -> state* {
    auto it = states.find(id);
    if (it == states.end() || it->second->seen != frame || it->second->pass != pass) return nullptr;
    return it->second;
  };
  // Candidates: the innermost hovered element with a tooltip, and the
  // focused one while focus is visible.
  uint64_t hoverId = 0, focusId = 0;
  for (uint64_t id : hover) {
    state* st = builtNow(id);
    if (st != nullptr && !st->n->extras().tooltip.empty()) {
      hoverId = id;
      break;
    }
  }
  if (focused != 0 && focusVisible && windowFocused) {
    state* st = builtNow(focused);
    if (st != nullptr && !st->n->extras().tooltip.empty()) focusId = focused;
  }
  if (hoverId != tipHover) {
    tipHover = hoverId;
    tipHoverSince = now;
  }
  if (focusId != tipFocus) {
    tipFocus = focusId;
    tipFocusSince = now;
  }
  // A click or a press dismisses the element's tooltip until both
  // candidates are other elements.
  for (uint64_t id : {hoverId, focusId}) {
    state* st = id != 0 ? builtNow(id) : nullptr;
    if (st != nullptr && (st->clicks > 0 || st->pressed)) tipDismissed = id;
  }
  if (tipDismissed != 0 && tipDismissed != hoverId && tipDismissed != focusId) tipDismissed = 0;

  uint64_t show = 0;
  if (focusId != 0 && focusId != tipDismissed && (hoverId == 0 || tipFocusSince >= tipHoverSince)) {
    show = focusId;
  } else if (hoverId != 0 && hoverId != tipDismissed) {
    const bool warm = tipLastShown != 0 && tipLastShown + warmUp >= tipHoverSince;
    if (warm || now - tipHoverSince >= delay) {
      show = hoverId;
    } else {
      wakeAt(tipHoverSince + delay);
    }
  }
  tipShown = show;
  if (show != 0) tipLastShown = now;
  return show;
}

void engine::buildTooltip(uint64_t show) {
  const Theme& t = *build.windowTheme;
  state* owner = states.at(show);
  const float s = t.spacing();
  Context& c = ctx;
  Element tip = Box(c);
  node* n = tip.resolve();
  const Color bg = t.Inverse.A != 0 ? t.Inverse : t.Text;
  const Color fg = t.InverseText.A != 0 ? t.InverseText : t.Background;
  tip.MaxWidth(80 * s)
      .Padding(1.25f * s, 2 * s)
      .Radius(1.25f * s)
      .Background(bg)
      .Shadow(0, 2, 8, 0, RGBA(0, 0, 0, 0x33))
      .Absolute()
      .Role(Role::Tooltip);
  n->props |= PropNoInput;
  node::attachment& a = n->editExtras().attach;
  a.on = true;
  a.anchor = Rect{owner->x, owner->y, owner->w, owner->h};
  a.anchorFx = 0.5f;
  a.ownFx = 0.5f;
  a.anchorFy = 0;
  a.ownFy = 1;
  a.trailY = 1.5f * s;  // its bottom margin: the gap to the element
  tip.Children([&] {
    Text(c, owner->n->extras().tooltip)
        .TextColor(fg)
        .FontSize((t.FontSize > 0 ? t.FontSize : 14) - 1);
  });
}

// Attached boxes of the overlay, once their own size is known.
void engine::placeAttached(node* o) {
  for (node* k = o->first; k != nullptr; k = k->next) {
    if (!k->extras().attach.on || !k->laidOut) continue;
    const node::attachment& a = k->extras().attach;
    const float x = placeAxis(a.anchor.X, a.anchor.W, a.anchorFx, k->w, a.ownFx, a.leadX, a.trailX,
                              build.width, a.edgeMargin);
    const float y = placeAxis(a.anchor.Y, a.anchor.H, a.anchorFy, k->h, a.ownFy, a.leadY, a.trailY,
                              build.height, a.edgeMargin);
    shift(k, x - k->x, y - k->y);
  }
}

}  // namespace weft::ui
