// Building paths: commands in logical pixels, style and trim.
#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "weft/ui/painter.h"

namespace weft::ui {

void Path::MoveTo(float x, float y) { cmds_.push_back(Cmd{kMove, {{x, y}}}); }

void Path::LineTo(float x, float y) { cmds_.push_back(Cmd{kLine, {{x, y}}}); }

void Path::QuadTo(float x1, float y1, float x, float y) {
  cmds_.push_back(Cmd{kQuad, {{x1, y1}, {x, y}}});
}

void Path::CubeTo(float x1, float y1, float x2, float y2, float x, float y) {
  cmds_.push_back(Cmd{kCubic, {{x1, y1}, {x2, y2}, {x, y}}});
}

void Path::Close() { cmds_.push_back(Cmd{kClose, {}}); }

void Path::Circle(float cx, float cy, float r) {
  // Each quarter circle is one cubic whose control points sit k = 0.5522848·r along the tangents,
  // the usual four-arc approximation (r = 10 gives k ≈ 5.52). The arcs run from (cx+r, cy) through
  // (cx, cy+r), (cx−r, cy) and (cx, cy−r) back to the start.
  const float k = 0.5522848f * r;
  MoveTo(cx + r, cy);
  CubeTo(cx + r, cy + k, cx + k, cy + r, cx, cy + r);
  CubeTo(cx - k, cy + r, cx - r, cy + k, cx - r, cy);
  CubeTo(cx - r, cy - k, cx - k, cy - r, cx, cy - r);
  CubeTo(cx + k, cy - r, cx + r, cy - k, cx + r, cy);
  Close();
}

void Path::Dash(std::vector<float> lengths, float offset) {
  // Lengths and offset are kept in logical pixels; preparing the mask multiplies them by the
  // scale.
  dash_ = std::move(lengths);
  dashOffset_ = offset;
}

void Path::Trim(float start, float end) {
  // Rejects NaN and infinities before clamping; only finite values reach clamp.
  if (!std::isfinite(start) || !std::isfinite(end)) base::Panic("ui: trim values must be finite");
  // Both ends are clamped to 0..1, but start ≥ end is kept as given, and trimming then keeps
  // nothing.
  trim_[0] = std::clamp(start, 0.f, 1.f);
  trim_[1] = std::clamp(end, 0.f, 1.f);
  trimmed_ = true;
}

}  // namespace weft::ui
