// Path geometry in device pixels: a Path flattened into polylines, and the
// trimmed part of them. Pure functions over the painter's scratch buffers,
// so frames that draw the same paths allocate nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "weft/ui/painter.h"

namespace weft::ui {

// Polylines, one per subpath: points [starts[i], starts[i + 1]) (the last
// one up to the end).
struct polyline {
  std::vector<Point> pts;
  std::vector<uint32_t> starts;
  std::vector<uint8_t> closed;

  void clear() { pts.clear(), starts.clear(), closed.clear(); }
  size_t count() const { return starts.size(); }
  size_t begin(size_t i) const { return starts[i]; }
  size_t end(size_t i) const { return i + 1 < starts.size() ? starts[i + 1] : pts.size(); }
};

// Segments of a cubic whose control polygon is `len` device pixels long:
// ⌊2√len⌋ limited to 2..64.
int curveSegments(float len);

// Flattens `p` scaled by `scale` (then mapped by `t` when it is set) into
// `out`.
void flatten(const Path& p, float scale, const scene::Affine& t, polyline& out);

// The polyline's total length.
float polylineLength(const polyline& in);

// Keeps the part of `in` between the fractions `start` and `end` of its total
// length (start ≥ end keeps nothing); answers the kept length. A closed
// subpath kept whole stays closed.
float trimPolyline(const polyline& in, float start, float end, polyline& out);

}  // namespace weft::ui
