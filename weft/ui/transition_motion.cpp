// The states motions describe and the node edits that show them.
#include "weft/ui/transition_motion.h"

#include <algorithm>

#include "weft/ui/engine.h"

namespace weft::ui {

// The flags set, or everything when none is.
aspectSet aspectsOf(const ElementTransition& t) {
  if (!t.Position && !t.Size && !t.Width && !t.Height && !t.Colors && !t.Shadows) {
    return {true, true, true, true, true};
  }
  return {t.Position, t.Size || t.Width, t.Size || t.Height, t.Colors, t.Shadows};
}

// The parent's main axis: the height in a column, the width in a row.
collapseAxis mainAxisOf(const node* parent) {
  return parent != nullptr && parent->ls.row ? collapseAxis::Width : collapseAxis::Height;
}

// The laid-out state of a box of size w × h.
void restState(float w, float h, float out[MvCount]) {
  out[MvX] = out[MvY] = 0;
  out[MvW] = w;
  out[MvH] = h;
  out[MvAlpha] = out[MvScale] = 1;
  out[MvRotate] = out[MvBlur] = 0;
}

// How a motion shows a box of size w × h (offsets relative to its place).
void motionState(const Motion& m, float w, float h, collapseAxis collapse, float out[MvCount]) {
  out[MvX] = m.X + m.XPercent / 100 * w;
  out[MvY] = m.Y + m.YPercent / 100 * h;
  out[MvW] = collapse == collapseAxis::Width ? 0 : w;
  out[MvH] = collapse == collapseAxis::Height ? 0 : h;
  out[MvAlpha] = m.Opacity;
  out[MvScale] = m.Scale == 0 ? 1 : m.Scale;
  out[MvRotate] = m.Rotate;
  out[MvBlur] = m.Blur;
}

// Under reduced motion a motion plays only its fade and blur, and only when
// it has one and does not collapse.
bool playsReduced(int i, const Motion& m) {
  return (i == MvAlpha || i == MvBlur) && !m.Collapse && (m.Opacity < 1 || m.Blur > 0);
}

void shiftSubtree(node* n, float dx, float dy) {
  n->x += dx;
  n->y += dy;
  for (node* k = n->first; k != nullptr; k = k->next) shiftSubtree(k, dx, dy);
}

void keepSubtree(node* n, bool keep) {
  if (n->st != nullptr) n->st->kept = keep;
  for (node* k = n->first; k != nullptr; k = k->next) keepSubtree(k, keep);
}

// Gives a collapsing element its shown size on the main axis: its margins
// there shrink with it, its padding and border once the size is below them,
// and it clips its content.
void collapseTo(node* n, collapseAxis axis, float shown, float natural) {
  layoutStyle& s = n->ls;
  shown = std::max(shown, 0.0f);
  const length len{shown, Unit::Px};
  const bool vertical = axis == collapseAxis::Height;
  const int lead = vertical ? Top : Left, trail = vertical ? Bottom : Right;
  (vertical ? s.height : s.width) = len;
  (vertical ? s.minH : s.minW) = bound{0, 0, 1};
  (vertical ? s.maxH : s.maxW) = bound{};
  s.basis = len;
  s.grow = 0;
  s.shrink = 0;
  const float f = natural > 0 ? std::clamp(shown / natural, 0.0f, 1.0f) : 0.0f;
  for (int e : {lead, trail}) {
    if (s.margin[e] < Inf) s.margin[e] *= f;
  }
  const float pb = s.pad[lead] + s.pad[trail] + s.border[lead] + s.border[trail];
  if (shown < pb) {
    const float g = pb > 0 ? shown / pb : 0;
    for (int e : {lead, trail}) {
      s.pad[e] *= g;
      s.border[e] *= g;
    }
  }
  if (vertical) {
    s.clipY = true;
    n->props |= PropClipY;
  } else {
    s.clipX = true;
    n->props |= PropClipX;
  }
}

Animation enterAnimation(const ElementTransition& t) {
  if (t.Animation) return *t.Animation;
  Animation a;
  if (t.Duration < 0) {
    a.Duration = -1;
    return a;
  }
  a.Duration = t.Duration > 0 ? t.Duration : 200 * Millisecond;
  a.Ease = t.Ease;
  return a;
}

Animation exitAnimation(const ElementTransition& t) {
  Animation a = enterAnimation(t);
  if (t.ExitDuration < 0) {
    Animation jump;
    jump.Duration = -1;
    return jump;
  }
  if (t.ExitDuration > 0) {
    Animation e;
    e.Duration = t.ExitDuration;
    e.Ease = t.ExitEase ? t.ExitEase : a.Ease ? a.Ease : t.Ease;
    e.Delay = a.Delay;
    e.Oklab = a.Oklab;
    e.NonMotion = a.NonMotion;
    a = std::move(e);
  } else if (t.ExitEase && a.Duration > 0) {
    a.Ease = t.ExitEase;
  }
  if (t.ExitDelay != 0) a.Delay = std::max<Duration>(t.ExitDelay, 0);
  return a;
}

}  // namespace weft::ui
